#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class DatasetModel;

// "设置分数线": the excellent, good and pass scores of each subject of a grade.
class TFormFSX : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormFSX)
public:
    explicit TFormFSX(QWidget *parent = nullptr);
    void done(int result) override;

private:
    void FormShow();
    void ComboBoxNJChange();
    void ComboBoxKMChange();
    void BitBtn1Click(); // BitBtn1, "保存(S)"
    void BitBtn2Click(); // BitBtn2, "删除(D)"
    void BitBtn4Click(); // BitBtn4, "计算器(C).."
    void reopenFSX();

    QComboBox *ComboBoxNJ = nullptr;
    QComboBox *ComboBoxKM = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QTableView *DBGridEhFSX = nullptr;
    QPushButton *BitBtn1 = nullptr;
    DatasetModel *m_model = nullptr;
};
