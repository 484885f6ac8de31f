#pragma once

#include "AppDelegate.h"

#include <QStringList>
#include <QWindow>

#include <memory>

// A delegate whose floating button is a plain window made when launch sets
// the button up, and which notes in `log` the order in which launch makes its
// components.
class TestDelegate : public AppDelegate
{
public:
    explicit TestDelegate(Factories factories = {}, QStringList *log = nullptr)
        : AppDelegate(std::move(factories))
        , m_log(log)
    {
    }

    void setupFAB() override
    {
        if (m_log)
            m_log->append(QStringLiteral("floating button"));
        fab = std::make_unique<QWindow>();
        fab->resize(100, 100);
    }

    QWindow *floatingButtonWindow() const override { return fab.get(); }

    std::unique_ptr<QWindow> fab;

private:
    QStringList *m_log;
};
