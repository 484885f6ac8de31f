/*
 * Process entry point; it returns TarnelApp::main's exit code.
 */
#include "app/TarnelApp.h"

int main(int argc, char *argv[])
{
    return TarnelApp::main(argc, argv);
}
