// A window with one text field for end-to-end tests: another application the
// user types in. It takes the keyboard focus itself and, when no window
// manager runs (the test X server has none), announces its window as the
// active one as a window manager would. It reports on its standard output,
// one line each:
//   "ready <X window id>"   once its field has the focus;
//   "text <percent-encoded UTF-8>"   after every change of the field's text.
// Options: --window-after <ms> opens the window that late, as a slow
// application does; --exit-after <ms> ends the program that late, for runs
// that nobody stops; --output <file> appends the lines to that file rather
// than the standard output, for runs started by someone else.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

namespace {

FILE *output = stdout;

void say(const QByteArray &line)
{
    std::fputs(line.constData(), output);
    std::fputc('\n', output);
    std::fflush(output);
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// Sets _NET_ACTIVE_WINDOW to `window` unless a window manager keeps it.
void announceActiveUnlessManaged(xcb_window_t window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t *managed = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool hasManager = managed && xcb_get_property_value_length(managed) > 0;
    std::free(managed);
    if (hasManager)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom(connection, "_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(connection);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    const QCommandLineOption windowAfter(QStringLiteral("window-after"), QString(), QStringLiteral("ms"), "0");
    const QCommandLineOption exitAfter(QStringLiteral("exit-after"), QString(), QStringLiteral("ms"), "0");
    const QCommandLineOption outputFile(QStringLiteral("output"), QString(), QStringLiteral("file"));
    options.addOptions({windowAfter, exitAfter, outputFile});
    options.process(app);
    if (options.isSet(outputFile)) {
        output = std::fopen(QFile::encodeName(options.value(outputFile)).constData(), "a");
        if (!output)
            return 1;
    }
    if (const int ms = options.value(exitAfter).toInt(); ms > 0)
        QTimer::singleShot(ms, &app, &QCoreApplication::quit);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Text field"));
    auto *field = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(400, 80);
    window.move(100, 100);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) {
        say("text " + QUrl::toPercentEncoding(text));
    });

    // Asks for the focus until the field has it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.isActiveWindow() && field->hasFocus()) {
            poll.stop();
            announceActiveUnlessManaged(xcb_window_t(window.winId()));
            say("ready " + QByteArray::number(quint64(window.winId())));
            return;
        }
        window.activateWindow();
        field->setFocus();
    });
    QTimer::singleShot(options.value(windowAfter).toInt(), &window, [&] {
        window.show();
        poll.start(50);
    });
    return app.exec();
}
