/*
 * Converts between the bytes of the skills file and a list of Skill values, using nlohmann's
 * ordered JSON so that keys are written in the order encodeSkill sets them. Reading parses the
 * whole text, requires a top-level array and runs decodeSkill on each element through small
 * helpers that throw DecodeFailure on any wrong type. decode catches that exception and the
 * library's own exceptions and returns none. Writing refuses non-finite dates, builds one object
 * per skill and dumps them compactly.
 */
#include "skills/SkillCoding.h"

#include <QRegularExpression>

#include <cmath>

#include <nlohmann/json.hpp>

#include <string>

using Json = nlohmann::ordered_json;

namespace {

// Thrown inside decode() for any element that breaks the rules; decode()
// turns it into an empty result.
struct DecodeFailure
{
};

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStdString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// A key that is missing and a key set to null are both treated as absent, so optional keys accept
// null while required() rejects it.
const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// The deleted rvalue overload stops a caller from keeping a pointer into a temporary JSON value.
const Json *member(const Json &&object, const char *key) = delete;

const Json &required(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        throw DecodeFailure{};
    return *value;
}
const Json &required(const Json &&object, const char *key) = delete;

QString stringValue(const Json &value)
{
    if (!value.is_string())
        throw DecodeFailure{};
    return toQString(value.get_ref<const std::string &>());
}

bool boolValue(const Json &value)
{
    if (!value.is_boolean())
        throw DecodeFailure{};
    return value.get<bool>();
}

double dateValue(const Json &value)
{
    if (!value.is_number())
        throw DecodeFailure{};
    return value.get<double>();
}

QStringList stringList(const Json &value)
{
    if (!value.is_array())
        throw DecodeFailure{};
    QStringList list;
    for (const Json &element : value)
        list.append(stringValue(element));
    return list;
}

QUuid uuidValue(const Json &value)
{
    // The \A and \z anchors make the pattern match the whole text, so braces, spaces or a trailing
    // newline are refused. Hex digits in either case pass.
    static const QRegularExpression canonical(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    const QString text = stringValue(value);
    if (!canonical.match(text).hasMatch())
        throw DecodeFailure{};
    return QUuid::fromString(text);
}

Skill decodeSkill(const Json &object)
{
    if (!object.is_object())
        throw DecodeFailure{};
    Skill skill;
    // The required keys are read first; the first one that is missing, null or of the wrong type
    // throws, and nothing after it is read.
    skill.id = uuidValue(required(object, "id"));
    skill.name = stringValue(required(object, "name"));
    skill.icon = stringValue(required(object, "icon"));
    skill.prompt = stringValue(required(object, "prompt"));
    skill.isEnabled = boolValue(required(object, "isEnabled"));
    skill.createdAt = dateValue(required(object, "createdAt"));
    skill.updatedAt = dateValue(required(object, "updatedAt"));
    if (const Json *value = member(object, "category"))
        skill.category = stringValue(*value);
    if (const Json *value = member(object, "isBuiltIn"))
        skill.isBuiltIn = boolValue(*value);
    if (const Json *value = member(object, "model"))
        skill.model = stringValue(*value);
    if (const Json *value = member(object, "toolGroups"))
        skill.toolGroups = stringList(*value);
    if (const Json *value = member(object, "keywords"))
        skill.keywords = stringValue(*value);
    if (const Json *value = member(object, "examples"))
        skill.examples = stringList(*value);
    // Preferences must be an object whose every value is a string; a single number or null among
    // them fails the whole skill.
    if (const Json *value = member(object, "preferences")) {
        if (!value->is_object())
            throw DecodeFailure{};
        for (const auto &[key, text] : value->items())
            skill.preferences.insert(toQString(key), stringValue(text));
    }
    return skill;
}

Json stringArray(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &text : list)
        array.push_back(toStdString(text));
    return array;
}

Json encodeSkill(const Skill &skill)
{
    Json object = Json::object();
    // Written without braces and in upper case, which uuidValue accepts again on the next read.
    object["id"] = toStdString(skill.id.toString(QUuid::WithoutBraces).toUpper());
    object["name"] = toStdString(skill.name);
    object["icon"] = toStdString(skill.icon);
    object["prompt"] = toStdString(skill.prompt);
    object["isEnabled"] = skill.isEnabled;
    object["createdAt"] = skill.createdAt;
    object["updatedAt"] = skill.updatedAt;
    if (skill.category)
        object["category"] = toStdString(*skill.category);
    // isBuiltIn and the list fields are always written, even though reading lets them be missing.
    object["isBuiltIn"] = skill.isBuiltIn;
    if (skill.model)
        object["model"] = toStdString(*skill.model);
    object["toolGroups"] = stringArray(skill.toolGroups);
    object["keywords"] = toStdString(skill.keywords);
    object["examples"] = stringArray(skill.examples);
    // Keys follow the order of SkillPreferences::entries(), and the ordered JSON type keeps that
    // order in the file.
    Json preferences = Json::object();
    for (const SkillPreferences::Entry &entry : skill.preferences.entries())
        preferences[toStdString(entry.first)] = toStdString(entry.second);
    object["preferences"] = std::move(preferences);
    return object;
}

} // namespace

namespace SkillCoding {

std::optional<QList<Skill>> decode(const QByteArray &json)
{
    try {
        // Malformed text makes parse throw a Json::exception, which the second catch turns into
        // none.
        const Json document = Json::parse(json.constBegin(), json.constEnd());
        if (!document.is_array())
            return std::nullopt;
        QList<Skill> skills;
        // One bad element throws out of this loop, so the skills already decoded are discarded
        // along with it.
        for (const Json &element : document)
            skills.append(decodeSkill(element));
        return skills;
    } catch (const DecodeFailure &) {
        return std::nullopt;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> encode(const QList<Skill> &skills)
{
    Json document = Json::array();
    for (const Skill &skill : skills) {
        // JSON has no form for infinities or NaN: such a date cannot be written.
        if (!std::isfinite(skill.createdAt) || !std::isfinite(skill.updatedAt))
            return std::nullopt;
        // The check must come first: dump writes a non-finite double as null, and decode would
        // then reject the file for a missing required date.
        document.push_back(encodeSkill(skill));
    }
    try {
        // dump throws when a string is not valid UTF-8; that case returns none instead of writing
        // partial bytes.
        const std::string text = document.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

} // namespace SkillCoding
