#pragma once

#include <QString>

#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// An error that ends the handler it arises in and is shown to the user with its text, after
// which the program goes on. Raised by the data layer and by logic that has nothing better to
// do with a failure than to report it; caught by runGuarded at the edge of every slot.
class AppError : public std::runtime_error {
public:
    explicit AppError(QString message)
        : std::runtime_error(message.toStdString()), m_message(std::move(message)) {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Runs f and shows any error that escapes it through the prompt seam with the error icon, so no
// exception ever crosses Qt's event loop. Returns false when f raised.
template <typename F> bool runGuarded(F &&f);

// Shows text with the error icon under the system's usual title.
void showUncaughtError(const QString &text);
// Logs what and tells the user in Chinese that the program failed inside and stopped the action.
void showInternalError(const char *what);

template <typename F> bool runGuarded(F &&f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const AppError &e) {
        showUncaughtError(e.message());
    } catch (const std::bad_alloc &) {
        showUncaughtError(QStringLiteral("内存不足，操作已停止。"));
    } catch (const std::exception &e) {
        // A library's words mean nothing to the user; they go to the log.
        showInternalError(e.what());
    } catch (...) {
        showInternalError("unknown exception");
    }
    return false;
}

// Wraps a slot body for connect(): connect(b, &QPushButton::clicked, this, guarded([this] { ... })).
template <typename F> auto guarded(F f) {
    return [f = std::move(f)](auto &&...args) {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}
