#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SkillManager;
struct Skill;

// Picks the user's skills that a message is most likely about, by plain word
// overlap, so that the category classifier describes only those few to the
// model. No network, no state.
namespace SkillRouter {

inline constexpr int maxCandidates = 3;

// The lowercased names of at most three skills that score above 0 against
// `message`, best first, equal scores in stored order. Only enabled skills
// not marked built-in take part. Scoring, on the lowercased message:
// - each keyword (the comma-separated entries, trimmed) found anywhere in
//   the message: +2;
// - each example: +3 when the message contains it, else +1 when it contains
//   the message, else the number of distinct words it shares with the
//   message when that is at least two;
// - each word of the name that is a whole word of the message: +1.
QStringList selectSkillCandidates(const QString &message, const QList<Skill> &skills);
// How well one skill matches a message, by the rules above; the enabled and
// built-in flags are not looked at here.
int scoreSkill(const Skill &skill, const QString &message);

// The same over the enabled skills of the store.
QStringList selectSkillCandidates(const QString &message, const SkillManager &skills);

// The words of a text: the pieces between characters that are neither
// letters, digits nor combining marks (so punctuation, apostrophes and
// hyphens separate words too), empty pieces dropped.
QStringList words(const QString &text);

} // namespace SkillRouter
