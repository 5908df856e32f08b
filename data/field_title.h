#pragma once

#include <QString>

// A column shown in a grid, a printout or an export: the table's field and the caption above it.
struct FieldTitle {
    QString field;
    QString title;
    friend bool operator==(const FieldTitle &, const FieldTitle &) = default;
};
