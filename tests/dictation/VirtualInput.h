#pragma once

#include <QString>

// A silent input device on the test audio server: a remap of the monitor of a
// null output that nothing plays to. It exists between load() and unload();
// the destructor unloads it.
class VirtualInput
{
public:
    explicit VirtualInput(const QString &name);
    ~VirtualInput();

    bool load();
    void unload();

    QString id() const { return m_name; }

private:
    QString m_name;
    QString m_sinkModule;
    QString m_sourceModule;
};
