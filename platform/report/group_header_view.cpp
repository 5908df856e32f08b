/*
 * Paints a table header whose titles may carry a group, and sizes it for one or two rows. The
 * model's header text is split anew on each call and nothing is cached, so a changed title takes
 * effect at the next paint or measurement. Painting goes section by section: groupRun finds the
 * neighbours that share the group, and each section draws its own slice of the common upper cell.
 */
#include "platform/report/group_header_view.h"

#include "platform/column_groups.h"

#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

GroupHeaderView::GroupHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(true);
    // The upper cell of a run spans columns on both sides of one that is resized or moved.
    connect(this, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QHeaderView::sectionMoved, viewport(), qOverload<>(&QWidget::update));
}

GroupHeaderView *GroupHeaderView::install(QTableView *grid) {
    auto *header = new GroupHeaderView(grid);
    // The grid is the header's parent, so the header is deleted with it.
    grid->setHorizontalHeader(header);
    return header;
}

QString GroupHeaderView::headerText(int logical) const {
    // Without a model the text is empty, which makes every column ungrouped and the header a
    // single row.
    return model() ? model()->headerData(logical, orientation(), Qt::DisplayRole).toString() : QString();
}

QString GroupHeaderView::groupOf(int logical) const {
    return columngroups::split(headerText(logical)).group;
}

QString GroupHeaderView::titleOf(int logical) const {
    return columngroups::split(headerText(logical)).title;
}

// Hidden columns count too, so hiding the last grouped column does not change the header's height.
bool GroupHeaderView::twoRows() const {
    for (int i = 0; i < count(); ++i) {
        if (!groupOf(i).isEmpty())
            return true;
    }
    return false;
}

// Works in visual positions, so a run follows the columns as the user has ordered them. With
// groups X, Y (hidden), X, Z the first column's run is 0 to 2: the hidden one is stepped over and
// Z ends it.
std::pair<int, int> GroupHeaderView::groupRun(int logical) const {
    const int visual = visualIndex(logical);
    const QString group = groupOf(logical);
    if (group.isEmpty())
        return {visual, visual};
    // Hidden columns neither show nor break a run.
    auto sameGroup = [&](int v) { return groupOf(logicalIndex(v)) == group; };
    int first = visual;
    for (int v = visual - 1; v >= 0; --v) {
        if (isSectionHidden(logicalIndex(v)))
            continue;
        if (!sameGroup(v))
            break;
        first = v;
    }
    int last = visual;
    for (int v = visual + 1; v < count(); ++v) {
        if (isSectionHidden(logicalIndex(v)))
            continue;
        if (!sameGroup(v))
            break;
        last = v;
    }
    return {first, last};
}

void GroupHeaderView::paintCell(QPainter *painter, const QRect &rect, const QString &text,
                                int logical) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logical;
    option.text = text;
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::Middle;
    painter->save();
    // Intersecting keeps the section clip set by paintSection; replacing it would let the upper
    // cell paint over the neighbouring sections.
    painter->setClipRect(rect, Qt::IntersectClip);
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

void GroupHeaderView::paintSection(QPainter *painter, const QRect &rect, int logical) const {
    const columngroups::Title parts = columngroups::split(headerText(logical));
    if (parts.group.isEmpty()) {
        paintCell(painter, rect, parts.title, logical);
        return;
    }
    // For an odd height the lower row gets the extra pixel: 41 splits into 20 and 21.
    const int upper = rect.height() / 2;
    // The upper cell is painted over the whole run from each of its columns, so a partial repaint
    // draws the same pixels.
    const auto [first, last] = groupRun(logical);
    const int left = sectionViewportPosition(logicalIndex(first));
    const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
    painter->save();
    // The cell below is as wide as the whole run, with its text centred in it; this clip leaves
    // only the slice above this section.
    painter->setClipRect(rect);
    paintCell(painter, QRect(left, rect.top(), right - left, upper), parts.group, logical);
    painter->restore();
    paintCell(painter, QRect(rect.left(), rect.top() + upper, rect.width(), rect.height() - upper),
              parts.title, logical);
}

// Only the column's own title is measured, so a long group text does not widen its columns. The
// height doubles for ungrouped columns as well, as they share the header with grouped ones.
QSize GroupHeaderView::sectionSizeFromContents(int logical) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logical;
    option.text = titleOf(logical);
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    if (twoRows())
        size.setHeight(size.height() * 2);
    return size;
}
