#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of Tarnel's error classes. Each subclass carries its own kind and
// returns the text shown to the user from description(); QCoro carries these
// exceptions through co_await.
class TarnelError : public std::exception
{
public:
    ~TarnelError() override = default;

    virtual QString description() const = 0;

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
