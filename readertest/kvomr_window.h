#pragma once

#include "platform/files/text_file.h"
#include "readertest/format_table.h"
#include "readertest/reader_diagnostics.h"
#include "readertest/test_files.h"

#include <QDialog>

#include <memory>
#include <optional>

class DriverTransport;
class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableWidget;
class QTabWidget;
class QTemporaryDir;
class QTimer;
class QToolButton;
class QWidget;

// Plays the alert sound; the window's default plays "s.wav" in the current folder.
class AlertSound {
public:
    virtual ~AlertSound() = default;
    // False when the sound cannot be played (the file is missing).
    virtual bool play() = 0;
};

// Where the test program finds its files.
struct KvomrPlaces {
    QString programFolder; // inifile.ini, logfile.txt
    QString currentFolder; // s.wav, start of the open dialog
    QString configFolder;  // KVtest.ini
    QString mainProgram;   // the main program beside the test program, started again at close
    static KvomrPlaces standard();
};

// The reader test and calibration window.
class TForm1 final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    // transport: the bound link library, or null when it could not be loaded.
    TForm1(std::unique_ptr<DriverTransport> transport, KvomrPlaces places, QWidget *parent = nullptr);
    ~TForm1() override;

    void setAlertSound(std::unique_ptr<AlertSound> sound);
    readertest::ReadingTest &readingTest() { return m_reading; }
    const QString &currentFormatFile() const { return m_formatFile; }

    // Operations, public so they can be driven directly.
    void FormShow();
    void FormClose();
    void Button5Click(); // Button5, "调入文件"
    void Button6Click(); // Button6, "读卡"
    void Button2Click(); // Button2, "标定各路"
    void BitBtn1Click(); // BitBtn1, "Start"
    void Timer1Timer();
    void Timer2Timer();
    void BitBtn2Click();      // BitBtn2, "读卡采集"
    void SpeedButton1Click(); // SpeedButton1, "<"
    void loadFormatFile(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    // Esc does nothing: closing this window hands control back to the main program, which only
    // the close button should do.
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Events;
    void buildCalibrationPage(QWidget *page);
    void buildAcquisitionPage(QWidget *page);
    void buildGreyPage(QWidget *page);
    void buildReadingPage(QWidget *page);
    // Writes the current format file back when its text (or a row of its table) was changed.
    void savefile();
    // Shows a dBase format table in DBGrid1 and makes it the current format file.
    bool dbftotxt(const QString &path);
    void showText(const TextFile &text);
    // The file to upload for the current format: the text file itself, or for a dBase table a
    // text copy of its rows. Empty, after telling the user, when there is none.
    QString uploadFile();
    void stopSampling();
    void TabSheet3Show();
    void TabSheet4Show();
    QString iniPath() const;

    std::unique_ptr<DriverTransport> m_transport;
    KvomrPlaces m_places;
    TestLog m_log;
    readertest::ReadingTest m_reading;
    readertest::ChannelSampler m_sampler;
    std::unique_ptr<AlertSound> m_sound;
    std::unique_ptr<Events> m_events;
    QString m_formatFile;
    std::optional<TextFile> m_text;     // the current text format file as read or last saved
    QString m_memoText;                 // Memo1's text when it was shown, to see edits
    std::optional<FormatTable> m_table; // the current dBase format table
    std::unique_ptr<QTemporaryDir> m_uploadDir;
    bool m_shownOnce = false;
    bool m_closed = false;
    int m_panelWidth = 150;

    QTabWidget *page = nullptr;
    QWidget *m_acquisitionPage = nullptr;
    QWidget *m_greyPage = nullptr;
    QProgressBar *m_gauges[76] = {};
    QComboBox *ComboBox2 = nullptr;
    QPushButton *Button3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QList<QWidget *> m_temperatureGroup;
    QRadioButton *m_mainSensor1 = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QRadioButton *m_mainSensor2 = nullptr;
    QTableWidget *StringGrid2 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *Panel2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QTableWidget *DBGrid1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
};

// Creates the window with the link library bound (once) and shows its start-up messages.
std::unique_ptr<TForm1> createTestWindow(KvomrPlaces places = KvomrPlaces::standard());
