#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Allows one running copy of a program: the first to take the named lock holds it until it ends;
// a lock left by a crashed process is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process holds the lock; false when another running process does.
    bool acquired() const { return m_acquired; }

    // Folder of the lock files: XDG_RUNTIME_DIR, else the temporary folder.
    static QString lockFolder();

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_acquired = false;
};
