#pragma once

#include <QHash>
#include <QIdentityProxyModel>

// A grid's model with chosen columns shown with a fixed count of decimals, as a display format
// "0.0000" shows 1 as "1.0000" and 0.65625 as "0.6563". Only what is shown changes: the edit
// role keeps the stored value, an empty value stays empty, a value that is no number is shown as
// stored. Print and export, which read what the grid shows, carry the same text (an exported
// workbook keeps the number with its decimals).
class FixedDecimalsModel final : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit FixedDecimalsModel(QObject *parent = nullptr);

    // Shows the source column with this many decimals; decimals < 0 shows it as stored again.
    void setDecimals(int column, int decimals);
    void clearDecimals();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QHash<int, int> m_decimals; // source column -> decimals
};
