#include "dictation/PasteModeChoiceController.h"

#include "core/MainThread.h"
#include "platform/x11/OverlayWindow.h"
#include "dictation/PasteActionWindow.h"
#include "core/StandardColors.h"
#include "core/UserDefaults.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <utility>

PasteModeChoiceController::PasteModeChoiceController(UserDefaults &settings, CompositorWatch &compositor,
                                                     QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_compositor(compositor)
    , m_engine(engine)
{
}

PasteModeChoiceController::~PasteModeChoiceController()
{
    // The windows before the engine that made them.
    delete m_window.data();
    delete m_answeredWindow.data();
}

void PasteModeChoiceController::show(ChoiceCallback onChoice)
{
    TARNEL_ASSERT_MAIN_THREAD();
    doShow(std::move(onChoice));
}

void PasteModeChoiceController::close()
{
    TARNEL_ASSERT_MAIN_THREAD();
    doClose();
}

QQuickWindow *PasteModeChoiceController::window() const
{
    return m_window;
}

void PasteModeChoiceController::doShow(ChoiceCallback onChoice)
{
    makeWindow(std::move(onChoice));
    OverlayWindow::orderFront(m_window);
}

void PasteModeChoiceController::doClose()
{
    dropWindow();
}

void PasteModeChoiceController::makeWindow(ChoiceCallback onChoice)
{
    dropWindow();
    if (!m_engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_engine = m_ownEngine.get();
    }
    QQuickWindow *window =
        PasteActionWindow::create(*m_engine, m_compositor, QStringLiteral("PasteModeChoicePanel.qml"), kPanelSize,
                                  {{QStringLiteral("directColor"), StandardColors::orange},
                                   {QStringLiteral("modalColor"), StandardColors::blue}});
    if (!window)
        return;
    connect(window, SIGNAL(chosen(bool)), this, SLOT(choose(bool)));
    m_window = window;
    m_onChoice = std::move(onChoice);
    m_answered = false;
}

void PasteModeChoiceController::dropWindow()
{
    m_onChoice = {};
    if (!m_window)
        return;
    OverlayWindow::orderOut(m_window);
    delete m_window.data();
}

void PasteModeChoiceController::choose(bool direct)
{
    // Only the panel on screen answers, once: the second click of a double
    // click may still come from the panel going away.
    if (sender() != m_window || m_answered)
        return;
    m_answered = true;
    const ChoiceCallback onChoice = std::exchange(m_onChoice, {});
    // Stored first: the caller reads them.
    m_settings.setValue(kHasChosenPasteMode, true);
    m_settings.setValue(kPasteModeDirect, direct);
    // The click is still being delivered inside the panel: it leaves the
    // screen now and is deleted once the click is over.
    OverlayWindow::orderOut(m_window);
    delete m_answeredWindow.data();
    m_answeredWindow = m_window;
    m_window = nullptr;
    m_answeredWindow->deleteLater();
    if (onChoice)
        onChoice(direct);
}
