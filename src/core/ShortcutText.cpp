#include "core/ShortcutText.h"

#include "core/UserDefaults.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace ShortcutText {

namespace {

// Key names by portable key code (US keyboard positions).
const QHash<int, QString> &keyNames()
{
    static const QHash<int, QString> names = [] {
        QHash<int, QString> table{
            {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"},
            {8, "C"}, {9, "V"}, {10, "§"}, {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"},
            {16, "Y"}, {17, "T"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"},
            {24, "="}, {25, "9"}, {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"}, {31, "O"},
            {32, "U"}, {33, "["}, {34, "I"}, {35, "P"}, {36, "Return"}, {37, "L"}, {38, "J"},
            {39, "'"}, {40, "K"}, {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"}, {45, "N"}, {46, "M"},
            {47, "."}, {48, "Tab"}, {49, "Space"}, {50, "`"}, {51, "Backspace"}, {53, "Esc"},
            {65, "Num+."}, {67, "Num+*"}, {69, "Num++"}, {71, "Clear"}, {75, "Num+/"},
            {76, "Enter"}, {78, "Num+-"}, {81, "Num+="}, {82, "Num+0"}, {83, "Num+1"},
            {84, "Num+2"}, {85, "Num+3"}, {86, "Num+4"}, {87, "Num+5"}, {88, "Num+6"},
            {89, "Num+7"}, {91, "Num+8"}, {92, "Num+9"}, {114, "Ins"}, {115, "Home"},
            {116, "PgUp"}, {117, "Del"}, {119, "End"}, {121, "PgDown"}, {123, "Left"},
            {124, "Right"}, {125, "Down"}, {126, "Up"},
        };
        const QList<std::pair<int, int>> functionKeys{
            {122, 1}, {120, 2}, {99, 3}, {118, 4}, {96, 5}, {97, 6}, {98, 7}, {100, 8},
            {101, 9}, {109, 10}, {103, 11}, {111, 12}, {105, 13}, {107, 14}, {113, 15},
            {106, 16}, {64, 17}, {79, 18}, {80, 19}, {90, 20},
        };
        for (const auto &[code, number] : functionKeys)
            table.insert(code, QStringLiteral("F%1").arg(number));
        return table;
    }();
    return names;
}

const QString kKeyCodeField = QStringLiteral("carbonKeyCode");
const QString kModifiersField = QStringLiteral("carbonModifiers");

std::optional<int> integerField(const QJsonObject &object, const QString &field)
{
    const QJsonValue value = object.value(field);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != static_cast<int>(number))
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

std::optional<Shortcut> defaultShortcut(const QString &name)
{
    if (name == kToggleRecording)
        return Shortcut{kKeySpace, kOption};
    if (name == kToggleAgentMode)
        return Shortcut{kKeyA, kOption};
    return std::nullopt;
}

std::optional<Shortcut> parse(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const auto keyCode = integerField(document.object(), kKeyCodeField);
    const auto modifiers = integerField(document.object(), kModifiersField);
    if (!keyCode || !modifiers)
        return std::nullopt;
    return Shortcut{*keyCode, *modifiers};
}

QByteArray toJson(Shortcut shortcut)
{
    const QJsonObject object{{kKeyCodeField, shortcut.carbonKeyCode},
                             {kModifiersField, shortcut.carbonModifiers}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Shortcut> stored(const UserDefaults &settings, const QString &name)
{
    const QString key = kDefaultsPrefix + name;
    if (const auto text = settings.stringValue(key))
        return parse(text->toUtf8());
    if (const auto data = settings.data(key))
        return parse(*data);
    return std::nullopt;
}

void store(UserDefaults &settings, const QString &name, Shortcut shortcut)
{
    settings.setValue(kDefaultsPrefix + name, QString::fromUtf8(toJson(shortcut)));
}

QString keyName(int carbonKeyCode)
{
    const QString name = keyNames().value(carbonKeyCode);
    return name.isEmpty() ? QStringLiteral("Key %1").arg(carbonKeyCode) : name;
}

QString text(Shortcut shortcut)
{
    QStringList parts;
    if (shortcut.carbonModifiers & kControl)
        parts << QStringLiteral("Ctrl");
    if (shortcut.carbonModifiers & kOption)
        parts << QStringLiteral("Alt");
    if (shortcut.carbonModifiers & kShift)
        parts << QStringLiteral("Shift");
    if (shortcut.carbonModifiers & kCommand)
        parts << QStringLiteral("Super");
    parts << keyName(shortcut.carbonKeyCode);
    return parts.join(QLatin1Char('+'));
}

QString textFor(const UserDefaults &settings, const QString &name)
{
    if (const auto shortcut = stored(settings, name))
        return text(*shortcut);
    if (const auto fallback = defaultShortcut(name))
        return text(*fallback);
    return {};
}

} // namespace ShortcutText
