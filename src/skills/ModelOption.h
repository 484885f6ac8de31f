#pragma once

#include <QString>

// One entry of the skill editor's model picker. The empty id stands for the
// agent's default model and is stored in a skill as none.
struct ModelOption
{
    QString id;
    QString name;

    bool operator==(const ModelOption &other) const = default;
};
