/*
 * Checks ShortcutText, which turns a key code and modifier bits into text, reads and writes the
 * JSON form kept in settings, and looks up a named shortcut in UserDefaults under "shortcut_" plus
 * the name, falling back to a default. The data rows fix the expected mapping; for example, 49
 * with 0x800 prints as "Alt+Space".
 */
#include "core/ShortcutText.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using ShortcutText::Shortcut;

class TstShortcutText : public QObject
{
    Q_OBJECT

private slots:

    void linuxNotation_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("dictation default") << 49 << 0x800 << "Alt+Space";
        QTest::newRow("agent default") << 0 << 0x800 << "Alt+A";
        QTest::newRow("command is super") << 9 << 0x100 << "Super+V";
        // Modifiers print in the order Ctrl, Alt, Shift, Super whatever their bit values, as each
        // row with several bits shows.
        QTest::newRow("every modifier, fixed order") << 40 << (0x100 | 0x200 | 0x800 | 0x1000)
                                                     << "Ctrl+Alt+Shift+Super+K";
        QTest::newRow("function key") << 122 << (0x1000 | 0x200) << "Ctrl+Shift+F1";
        QTest::newRow("keypad digit") << 83 << 0x800 << "Alt+Num+1";
        // Key codes do not follow the digit order: 22 gives "6".
        QTest::newRow("digit row is not in order") << 22 << 0x800 << "Alt+6";
        QTest::newRow("arrow") << 126 << 0x1000 << "Ctrl+Up";
        QTest::newRow("no modifier") << 53 << 0 << "Esc";
        // A code without a name prints as "Key" followed by its number.
        QTest::newRow("unknown code") << 200 << 0x800 << "Alt+Key 200";
        // The 0x400 bit adds nothing to the text; only the other modifier bits are shown.
        QTest::newRow("caps lock bit shows nothing") << 49 << (0x800 | 0x400) << "Alt+Space";
    }

    void linuxNotation()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QCOMPARE(ShortcutText::text(Shortcut{keyCode, modifiers}), text);
    }

    void storedJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("both codes") << QByteArray(R"({"carbonKeyCode":12,"carbonModifiers":2560})") << true << 12 << 2560;
        // Fields may come in any order, and unknown ones are ignored.
        QTest::newRow("other fields ignored") << QByteArray(R"({"carbonModifiers":256,"x":1,"carbonKeyCode":0})") << true << 0 << 256;
        QTest::newRow("missing modifiers") << QByteArray(R"({"carbonKeyCode":12})") << false << 0 << 0;
        // Both fields must be present as whole numbers; a string, a fraction or a missing field
        // makes parse return nothing.
        QTest::newRow("code as text") << QByteArray(R"({"carbonKeyCode":"12","carbonModifiers":0})") << false << 0 << 0;
        QTest::newRow("fractional code") << QByteArray(R"({"carbonKeyCode":1.5,"carbonModifiers":0})") << false << 0 << 0;
        QTest::newRow("not an object") << QByteArray("[49,2048]") << false << 0 << 0;
        QTest::newRow("not json") << QByteArray("Alt+Space") << false << 0 << 0;
    }

    void storedJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        const auto shortcut = ShortcutText::parse(json);
        QCOMPARE(shortcut.has_value(), readable);
        if (readable) {
            QCOMPARE(*shortcut, (Shortcut{keyCode, modifiers}));
            // toJson followed by parse must give back the same shortcut.
            QCOMPARE(ShortcutText::parse(ShortcutText::toJson(*shortcut)), shortcut);
        }
    }

    // What the settings hold wins; nothing readable there gives the default.
    void textForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("dictation, nothing stored") << "toggleRecording" << QVariant() << "Alt+Space";
        QTest::newRow("agent, nothing stored") << "toggleAgentMode" << QVariant() << "Alt+A";
        // The same JSON is accepted whether it is stored as a QString or as a QByteArray.
        QTest::newRow("recorded as text") << "toggleAgentMode"
                                          << QVariant(QStringLiteral(R"({"carbonKeyCode":12,"carbonModifiers":2560})"))
                                          << "Alt+Shift+Q";
        QTest::newRow("recorded as data") << "toggleRecording"
                                          << QVariant(QByteArray(R"({"carbonKeyCode":49,"carbonModifiers":4096})"))
                                          << "Ctrl+Space";
        // A stored value that parse rejects falls back to the name's default, not to empty text.
        QTest::newRow("unreadable") << "toggleRecording" << QVariant(QStringLiteral("garbage")) << "Alt+Space";
        // A name with no default and nothing stored gives empty text.
        QTest::newRow("unknown name") << "somethingElse" << QVariant() << "";
    }

    void textForName()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(QString, text);
        QTemporaryDir folder;
        // A settings file in a temporary folder keeps each row apart from the user's settings and
        // from the other rows.
        UserDefaults settings(folder.filePath(QStringLiteral("Tarnel.conf")));
        if (stored.isValid())
            settings.setValue(QStringLiteral("shortcut_") + name, stored);
        QCOMPARE(ShortcutText::textFor(settings, name), text);
    }
};

TARNEL_TEST(TstShortcutText)
#include "tst_shortcuttext.moc"
