#include "onboarding/TutorialModel.h"

#include "platform/desktop/Launcher.h"
#include "onboarding/OnboardingLog.h"
#include "integrations/diagnostics/OpenAIKeyChecker.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace {

const QString kPlatformSite = QStringLiteral(TARNEL_OPENAI_PLATFORM_URL);

QVariantMap frame(const char *kind, const char *image, const char *captionKey, const char *buttonKey)
{
    return {{QStringLiteral("kind"), QLatin1String(kind)},
            {QStringLiteral("image"), QLatin1String(image)},
            {QStringLiteral("captionKey"), QLatin1String(captionKey)},
            {QStringLiteral("buttonKey"), QLatin1String(buttonKey)}};
}

} // namespace

TutorialModel::TutorialModel(Launcher &launcher, QNetworkAccessManager &network, KeychainHelper &keychain,
                             QObject *parent)
    : QObject(parent)
    , m_launcher(launcher)
    , m_network(network)
    , m_keychain(keychain)
{
}

void TutorialModel::setStartSection(int section)
{
    if (section == m_startSection)
        return;
    m_startSection = section;
    emit startSectionChanged();
}

QVariantMap TutorialModel::pageInfo(int page)
{
    switch (page) {
    case 0:
        return frame("steps", "hello_tarnel_all", "tuto_0_title", "tuto_next");
    case 1:
        return frame("links", "hello_tarnel_all", "tuto_img_1_2", "tuto_1_2_btn_next");
    case kKeyPage:
        return frame("apiKey", "hello_tarnel_all", "tuto_img_1_3", "");
    case 3:
        return frame("examples", "why_tarnel", "tuto_img_2_1", "tuto_next");
    case 4:
        return frame("modes", "why_tarnel", "tuto_img_2_2", "tuto_next");
    case 5:
        return frame("examples", "why_tarnel", "tuto_img_2_3", "tuto_2_3_btn");
    case 6:
        return frame("text", "about_you", "tuto_img_3_1", "tuto_next");
    default:
        return frame("skills", "about_you", "tuto_3_2_title", "tuto_3_2_btn");
    }
}

std::optional<int> TutorialModel::firstPageOfSection(int section)
{
    switch (section) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 6;
    default:
        return std::nullopt;
    }
}

QUrl TutorialModel::platformPage(const QString &path)
{
    const QUrl url(kPlatformSite + path, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty() ? url : QUrl();
}

QVariantList TutorialModel::linkSteps()
{
    const auto step = [](const char *number, const char *textKey, const char *buttonKey, const char *path) {
        const QUrl url = path ? platformPage(QLatin1String(path)) : QUrl();
        // A link that does not parse is shown as plain text.
        const bool linked = buttonKey && url.isValid();
        return QVariantMap{{QStringLiteral("number"), QLatin1String(number)},
                           {QStringLiteral("textKey"), QLatin1String(textKey)},
                           {QStringLiteral("buttonKey"), linked ? QLatin1String(buttonKey) : QLatin1String("")},
                           {QStringLiteral("url"), linked ? url : QUrl()}};
    };
    return {step("1", "tuto_1_2_step1", "tuto_1_2_btn1", "/signup"),
            step("2", "tuto_1_2_step2", "tuto_1_2_btn2", "/settings/organization/billing/overview"),
            step("3", "tuto_1_2_step3", "tuto_1_2_btn3", "/api-keys"),
            step("4", "tuto_1_2_step4", nullptr, nullptr),
            step("5", "tuto_1_2_step5", nullptr, nullptr)};
}

void TutorialModel::applyStartSection()
{
    if (const std::optional<int> first = firstPageOfSection(m_startSection); first && *first != m_currentPage) {
        m_currentPage = *first;
        emit currentPageChanged();
    }
}

void TutorialModel::next()
{
    // Each button leads to the page after its own; the last page has none.
    if (m_currentPage < 0 || m_currentPage >= kSkillPage)
        return;
    ++m_currentPage;
    emit currentPageChanged();
}

void TutorialModel::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    qCInfo(lcOnboarding) << "Tutorial done";
    emit finished();
}

void TutorialModel::openLink(const QUrl &url)
{
    if (!url.isValid())
        return;
    if (!m_launcher.openUrl(url))
        qCInfo(lcOnboarding) << "The desktop did not open" << url.toString();
}

TutorialAPIKeyModel *TutorialModel::keyPageModel(QQuickItem *item)
{
    auto *model = new TutorialAPIKeyModel(m_network, m_keychain, OpenAIKeyChecker::keyPageTimeout, item);
    // The page owns it; the script engine never collects it.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}
