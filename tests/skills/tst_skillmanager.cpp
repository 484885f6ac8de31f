/*
 * Tests SkillManager, which loads the skill list from a JSON file path given at construction and
 * rewrites the file through SkillCoding after each change that takes effect, emitting
 * skillsChanged and saveErrorChanged. Each test gets a fresh temporary folder from init. seed
 * writes a file as an earlier run would have, and a second SkillManager built on the same path
 * shows what actually reached the disk. The cases cover when the file is created, unreadable
 * files, failed saves, a data folder owned by another account through AsNobody, the skill limit,
 * lookups by name and category, timestamps, and removal.
 */
#include "AsNobody.h"
#include "skills/SkillCoding.h"
#include "skills/SkillManager.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every skill gets fixed timestamps of 100.5, so a later stamp from toggle or update can be
// checked against them.
Skill makeSkill(const QString &name, bool enabled = true, std::optional<QString> category = std::nullopt)
{
    Skill skill = Skill::makeNew();
    skill.name = name;
    skill.icon = QStringLiteral("⭐");
    skill.prompt = QStringLiteral("Instructions for ") + name;
    skill.isEnabled = enabled;
    skill.createdAt = 100.5;
    skill.updatedAt = 100.5;
    skill.category = std::move(category);
    return skill;
}

// Returns empty bytes when the file cannot be opened, so a missing file reads as empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// If the open fails, QVERIFY returns from this helper and marks the running test as failed.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TstSkillManager : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can replace it before each test, which deletes the previous
    // folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("skills.json")); }

    // A file written by an earlier run, holding `skills`.
    void seed(const QList<Skill> &skills) { writeAll(path(), *SkillCoding::encode(skills)); }

private slots:
    // Each test function and data row starts with an empty folder and no skills.json.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void applicationStoreLivesInTheDataFolder()
    {
        QCOMPARE(QFileInfo(SkillManager::defaultFilePath()).fileName(), QStringLiteral("skills.json"));
        // The default path ends in a Tarnel folder; the rest of it depends on the platform's data
        // location.
        QVERIFY(SkillManager::defaultFilePath().endsWith(QStringLiteral("/Tarnel/skills.json")));
    }

    // Opening a missing file leaves it missing; only the first change writes it, readable and
    // writable by the owner alone.
    void firstChangeCreatesAPrivateFile()
    {
        SkillManager store(path());
        QVERIFY(store.skills().isEmpty());
        QVERIFY(!QFileInfo::exists(path()));

        QSignalSpy changed(&store, &SkillManager::skillsChanged);
        const Skill skill = makeSkill(QStringLiteral("Coach"));
        store.add(skill);
        // One add gives exactly one skillsChanged.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QFileInfo(path()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        SkillManager reloaded(path());
        QCOMPARE(reloaded.skills().size(), 1);
        QVERIFY(reloaded.skills().first() == skill);
    }

    // A file that does not load counts as empty, and the first save keeps
    // the user's bytes in a file of their own instead of writing over them.
    void unreadableFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray good = *SkillCoding::encode({makeSkill(QStringLiteral("Old"))});
        // Renaming the key removes a required member, so the file fails to load as a whole.
        QTest::newRow("element without prompt") << QByteArray(good).replace("\"prompt\"", "\"promptx\"");
        QTest::newRow("isEnabled as text") << QByteArray(good).replace("\"isEnabled\":true", "\"isEnabled\":\"true\"");
        QTest::newRow("not JSON") << QByteArray("[{\"name\": \"half a file");
    }

    void unreadableFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        writeAll(path(), content);

        SkillManager store(path());
        QVERIFY(store.skills().isEmpty());
        // Loading a bad file does not rewrite it or move it.
        QCOMPARE(readAll(path()), content); // untouched by the load

        const Skill added = makeSkill(QStringLiteral("New"));
        store.add(added);
        // The first save copies the old bytes to a file named skills.json.unreadable- followed by
        // a suffix. The test matches it with a pattern, so the suffix is not checked.
        const QStringList setAside = QDir(m_dir->path()).entryList({QStringLiteral("skills.json.unreadable-*")});
        QCOMPARE(setAside.size(), 1);
        QCOMPARE(readAll(m_dir->filePath(setAside.first())), content);

        // The new file holds only the added skill; nothing is merged from the set-aside bytes.
        SkillManager reloaded(path());
        QCOMPARE(reloaded.skills().size(), 1);
        QVERIFY(reloaded.skills().first() == added);

        store.add(makeSkill(QStringLiteral("Another")));
        // Later saves make no further copy: there is still exactly one set-aside file.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("skills.json.unreadable-*")}).size(), 1);
    }

    // A file that cannot be written leaves the change in memory and says
    // so, until a save succeeds again.
    void failedSaveIsReported()
    {
        // Putting a plain file where the folder should be makes every save fail.
        const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
        writeAll(blocked, "a file where the folder should be");
        SkillManager store(blocked + QStringLiteral("/skills.json"));
        QSignalSpy errorChanged(&store, &SkillManager::saveErrorChanged);

        const Skill skill = makeSkill(QStringLiteral("Coach"));
        store.add(skill);
        QCOMPARE(store.skills().size(), 1);
        // The error message names the blocked path. A second failing save with the same error does
        // not emit saveErrorChanged again.
        QCOMPARE(errorChanged.count(), 1);
        QVERIFY2(store.saveError().contains(blocked), qPrintable(store.saveError()));
        store.toggle(skill.id);
        QCOMPARE(errorChanged.count(), 1);

        // Replacing the file with a real folder lets the next save succeed, which clears the error
        // and emits the signal a second time.
        QVERIFY(QFile::remove(blocked));
        QVERIFY(QDir().mkpath(blocked));
        store.toggle(skill.id);
        QCOMPARE(errorChanged.count(), 2);
        QVERIFY(store.saveError().isEmpty());
        // The skill kept in memory during the failures is the one that reaches the disk.
        QCOMPARE(SkillManager(blocked + QStringLiteral("/skills.json")).skills().size(), 1);
    }

    // A data folder this user may read but not write (another owner): the
    // skills in it show, and a new one is reported as not kept.
    void readOnlyDataFolderShowsItsSkills()
    {
        // This branch runs in the child process under the other account, where the default path
        // points into the prepared folder. The child finds the old skill, is refused the save, and
        // the file stays byte for byte the same.
        if (AsNobody::isChild()) {
            SkillManager store(SkillManager::defaultFilePath());
            QCOMPARE(store.skills().size(), 1);
            QCOMPARE(store.skills().first().name, QStringLiteral("Old"));
            const QByteArray before = readAll(store.filePath());
            store.add(makeSkill(QStringLiteral("New")));
            QVERIFY(!store.saveError().isEmpty());
            QCOMPARE(readAll(store.filePath()), before);
            return;
        }
        // The parent branch builds a home folder with a data folder inside it, then starts this
        // same test function as the other account.
        if (!AsNobody::available())
            QSKIP("Needs root, a \"nobody\" account and an executable others can run, to make a folder that belongs to another user");
        QVERIFY(AsNobody::letIn(m_dir->path()));
        const QString home = m_dir->filePath(QStringLiteral("home"));
        const QString data = home + QStringLiteral("/.qttest/share/Tarnel");
        QVERIFY(QDir().mkpath(data));
        writeAll(data + QStringLiteral("/skills.json"), *SkillCoding::encode({makeSkill(QStringLiteral("Old"))}));
        // Fixed permission sets are applied before ownership is given away, so that the child can
        // read the folder and file but not write them, as the comment above describes.
        QVERIFY(QFile::setPermissions(data, QFileDevice::Permissions(0x7755)));
        QVERIFY(QFile::setPermissions(data + QStringLiteral("/skills.json"), QFileDevice::Permissions(0x6644)));
        QVERIFY(AsNobody::giveAway(home));
        QByteArray output;
        // On failure, the child's output is shown as the message.
        QVERIFY2(AsNobody::run("TstSkillManager", "readOnlyDataFolderShowsItsSkills", home, &output),
                 output.constData());
    }

    void addStopsAtTheLimit_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("after");
        // The limit is 50: with 49 stored the add goes through; with 50 stored it is refused.
        QTest::newRow("49 stored") << 49 << 50;
        QTest::newRow("50 stored") << 50 << 50;
    }

    void addStopsAtTheLimit()
    {
        QFETCH(int, stored);
        QFETCH(int, after);
        QList<Skill> skills;
        for (int i = 0; i < stored; ++i)
            skills.append(makeSkill(QStringLiteral("Skill %1").arg(i)));
        seed(skills);
        const QByteArray before = readAll(path());

        SkillManager store(path());
        QSignalSpy changed(&store, &SkillManager::skillsChanged);
        const Skill extra = makeSkill(QStringLiteral("Extra"));
        store.add(extra);
        QCOMPARE(store.skills().size(), after);
        // A refused add emits nothing, leaves the file bytes unchanged, and keeps the count at 50.
        QCOMPARE(changed.count(), after - stored);
        QCOMPARE(readAll(path()) != before, after > stored);
        QCOMPARE(SkillManager(path()).skills().size(), after);
        // An accepted skill is appended at the end of the list.
        if (after > stored)
            QVERIFY(store.skills().last() == extra);
    }

    void skillNamed_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("expected"); // index in the fixture, -1 for none

        // The query is trimmed of white space, including line breaks, and compared without case,
        // accented letters included. When two enabled skills match, the first one in the file
        // wins.
        QTest::newRow("other case, spaces and line breaks") << QStringLiteral(" \t cOACH\n") << 0;
        QTest::newRow("accented letters lower-cased") << QStringLiteral("ÉTÉ") << 4;
        // The stored name is not trimmed, so " Spaced" is found by neither query, with or without
        // the leading space.
        QTest::newRow("stored name has a leading space") << QStringLiteral("spaced") << -1;
        QTest::newRow("query with that space is trimmed") << QStringLiteral(" spaced") << -1;
        QTest::newRow("disabled skill") << QStringLiteral("hidden") << -1;
        QTest::newRow("unknown") << QStringLiteral("nobody") << -1;
    }

    void skillNamed()
    {
        QFETCH(QString, query);
        QFETCH(int, expected);
        const QList<Skill> fixture = {
            makeSkill(QStringLiteral("Coach")),
            makeSkill(QStringLiteral(" Spaced")),
            makeSkill(QStringLiteral("Hidden"), false),
            makeSkill(QStringLiteral("coach")), // a second enabled skill of the same name
            makeSkill(QStringLiteral("Été")),
        };
        seed(fixture);
        const SkillManager store(path());
        const std::optional<Skill> found = store.skillNamed(query);
        QCOMPARE(found.has_value(), expected >= 0);
        if (found)
            QCOMPARE(found->id, fixture.at(expected).id);
    }

    void skillForCategory_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("expected");
        // The category must match exactly, case and white space included. Disabled skills are
        // skipped, so "email" finds D at index 3, not C at index 2 or the later E.
        QTest::newRow("exact, skipping the disabled one") << QStringLiteral("email") << 3;
        QTest::newRow("case counts") << QStringLiteral("Email") << 0;
        QTest::newRow("white space counts") << QStringLiteral(" email") << -1;
        // An empty query does not match B, the skill that has no category.
        QTest::newRow("no category never matches") << QString() << -1;
    }

    void skillForCategory()
    {
        QFETCH(QString, query);
        QFETCH(int, expected);
        const QList<Skill> fixture = {
            makeSkill(QStringLiteral("A"), true, QStringLiteral("Email")),
            makeSkill(QStringLiteral("B"), true),
            makeSkill(QStringLiteral("C"), false, QStringLiteral("email")),
            makeSkill(QStringLiteral("D"), true, QStringLiteral("email")),
            makeSkill(QStringLiteral("E"), true, QStringLiteral("email")),
        };
        seed(fixture);
        const SkillManager store(path());
        const std::optional<Skill> found = store.skillForCategory(query);
        QCOMPARE(found.has_value(), expected >= 0);
        if (found)
            QCOMPARE(found->id, fixture.at(expected).id);
        // Four of the five fixture skills are enabled.
        QCOMPARE(store.enabledSkills().size(), 4);
    }

    void toggleAndUpdateStampTheChange()
    {
        const Skill skill = makeSkill(QStringLiteral("Coach"));
        seed({skill});
        SkillManager store(path());

        // toggle flips isEnabled and stamps updatedAt with the current time, which is later than
        // the fixture's 100.5.
        store.toggle(skill.id);
        const double firstToggle = store.skills().first().updatedAt;
        QVERIFY(!store.skills().first().isEnabled);
        QVERIFY(firstToggle > skill.updatedAt);
        store.toggle(skill.id);
        QVERIFY(store.skills().first().isEnabled);
        QVERIFY(store.skills().first().updatedAt >= firstToggle);

        Skill edited = skill;
        edited.name = QStringLiteral("Chef");
        edited.createdAt = 42.125;
        edited.updatedAt = 1.0;
        // update keeps the caller's createdAt of 42.125 but ignores its updatedAt of 1.0 and
        // stamps the current time instead.
        store.update(edited);
        // A fresh manager reads from the file, so these checks are on what was written to disk.
        const Skill stored = SkillManager(path()).skills().first();
        QCOMPARE(stored.name, QStringLiteral("Chef"));
        QCOMPARE(stored.createdAt, 42.125);
        QVERIFY(stored.updatedAt >= firstToggle);
    }

    // Unknown keys of a hand-written file go with the first rewrite; an
    // operation on an id that is not stored only rewrites for remove.
    void unknownIdsTouchOnlyWhatTheyShould()
    {
        QJsonObject object = QJsonDocument::fromJson(*SkillCoding::encode({makeSkill(QStringLiteral("Coach"))}))
                                 .array()
                                 .first()
                                 .toObject();
        // A key outside the known set, which decode ignores.
        object.insert(QStringLiteral("futureKey"), 1);
        // Written indented, unlike encode's compact form, so any rewrite changes the bytes.
        const QByteArray original = QJsonDocument(QJsonArray{object}).toJson();
        writeAll(path(), original);

        SkillManager store(path());
        QCOMPARE(store.skills().size(), 1);
        Skill stranger = makeSkill(QStringLiteral("Stranger"));
        // update and toggle on an id that is not stored neither change the list nor write the
        // file.
        store.update(stranger);
        store.toggle(stranger.id);
        QCOMPARE(readAll(path()), original);

        QSignalSpy changed(&store, &SkillManager::skillsChanged);
        // remove on an unknown id emits nothing and keeps the list, but still rewrites the file,
        // and the unknown key does not survive that rewrite.
        store.remove(stranger.id);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(store.skills().size(), 1);
        const QByteArray rewritten = readAll(path());
        QVERIFY(rewritten != original);
        QVERIFY(!rewritten.contains("futureKey"));

        store.remove(store.skills().first().id);
        // Removing the last skill leaves a file holding "[]".
        QCOMPARE(readAll(path()), QByteArray("[]"));
    }

    void removeTakesEverySkillWithTheId()
    {
        const Skill twice = makeSkill(QStringLiteral("Twice"));
        const Skill other = makeSkill(QStringLiteral("Other"));
        // The same skill is stored twice, so the test can check that remove takes every entry with
        // that id, leaving only the other one.
        seed({twice, other, twice});
        SkillManager store(path());
        store.remove(twice.id);
        QCOMPARE(store.skills().size(), 1);
        QCOMPARE(store.skills().first().id, other.id);
    }
};

TARNEL_TEST(TstSkillManager)
#include "tst_skillmanager.moc"
