// A window with one text field for end-to-end tests: another application the
// user types in. It takes the keyboard focus itself (the test X server has no
// window manager), then reports on its standard output, one line each:
//   "ready <X window id>"   once its field has the focus;
//   "text <percent-encoded UTF-8>"   after every change of the field's text.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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

    window.show();
    // Asks for the focus until the field has it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.isActiveWindow() && field->hasFocus()) {
            poll.stop();
            say("ready " + QByteArray::number(quint64(window.winId())));
            return;
        }
        window.activateWindow();
        field->setFocus();
    });
    poll.start(50);
    return app.exec();
}
