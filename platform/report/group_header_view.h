#pragma once

#include <QHeaderView>

#include <utility>

class QTableView;

// A horizontal grid header in two rows for titles named "group|title" (see column_groups.h): the
// upper row spans each run of neighbouring visible columns of one group with the group's text, the
// lower row holds each column's own title; a title without a group fills both rows. Without any
// group the header is one row, as a plain header. Export and print of a grid that carries this
// header write the two rows too (outfile, report::visibleColumns).
class GroupHeaderView final : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupHeaderView)
public:
    explicit GroupHeaderView(QWidget *parent = nullptr);

    // The upper and lower title of a column (the model's header text split at "|").
    QString groupOf(int logical) const;
    QString titleOf(int logical) const;
    // Whether any column has an upper title, so the header shows two rows.
    bool twoRows() const;
    // The visual positions of the visible columns sharing the column's group with it, as a run of
    // neighbours: first and last. A column without a group is its own run.
    std::pair<int, int> groupRun(int logical) const;

    // Puts a new GroupHeaderView on the grid.
    static GroupHeaderView *install(QTableView *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override;
    QSize sectionSizeFromContents(int logical) const override;

private:
    QString headerText(int logical) const;
    void paintCell(QPainter *painter, const QRect &rect, const QString &text, int logical) const;
};
