#pragma once

// The wait cursor over the whole program while a piece of work runs. The cursor from before comes
// back when the value goes out of scope, also when an error escapes, or earlier at release(), which
// a window calls before a message the user must read and answer.
class BusyCursor final {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    // Restores the cursor now; the destructor then leaves it alone. A second call does nothing.
    void release();

private:
    bool m_active = true;
};
