#include "platform/report/report_painter.h"

#include "platform/files/save_file.h"
#include "platform/long_run.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>

namespace report {

namespace {

// The kinds of face the reports name, each printed with a face of the same kind that draws every
// ideograph with its own glyph: the Noto CJK faces give the Kangxi radicals (⼀ U+2F00, ⾼ U+2FBC,
// ⻚ U+2EDA …) the glyphs of 一, 高, 页, and a PDF's text map then reads the radical back.
enum class Face { Ming, Kai, Hei, FixedPitch };

Face faceOf(const QString &family) {
    static const std::array<QStringView, 3> kai = {u"楷体", u"楷体_GB2312", u"华文楷体"};
    static const std::array<QStringView, 7> ming = {u"宋体",        u"华文中宋", u"华文宋体",       u"仿宋",
                                                    u"仿宋_GB2312", u"华文仿宋", u"Times New Roman"};
    auto in = [&family](const auto &names) {
        return std::any_of(names.begin(), names.end(),
                           [&](QStringView name) { return family.compare(name, Qt::CaseInsensitive) == 0; });
    };
    if (family.compare(FixedPitchFamily, Qt::CaseInsensitive) == 0)
        return Face::FixedPitch;
    if (in(kai))
        return Face::Kai;
    if (in(ming))
        return Face::Ming;
    return Face::Hei;
}

// The name Qt lists an installed family under, found by any of the family's names. Fontconfig names
// a family in every language its font carries; Qt lists it by one of them, the desktop language's
// ("文泉驿正黑" under zh_CN.UTF-8, "WenQuanYi Zen Hei" under C.UTF-8), and knows the others as aliases
// of it. Empty when no installed family has that name.
QString listedFamily(QStringView name) {
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    }
    const QString alias = name.toString();
    if (!QFontDatabase::hasFamily(alias))
        return {};
    // The family the alias resolves to, by the name Qt lists it under.
    const QString resolved = QFontInfo(QFont(alias)).family();
    return families.contains(resolved) ? resolved : QString();
}

QString firstInstalled(std::initializer_list<QStringView> candidates) {
    for (const QStringView candidate : candidates) {
        if (QString family = listedFamily(candidate); !family.isEmpty())
            return family;
    }
    return {};
}

// The Noto faces come last: they print right on paper, and only their text map is wrong.
QString installedFace(Face face) {
    switch (face) {
    case Face::Ming:
        return firstInstalled({u"AR PL UMing CN", u"AR PL UMing TW", u"AR PL UKai CN", u"WenQuanYi Zen Hei",
                               u"Noto Serif CJK SC", u"Noto Sans CJK SC"});
    case Face::Kai:
        return firstInstalled({u"AR PL UKai CN", u"AR PL UKai TW", u"AR PL UMing CN", u"WenQuanYi Zen Hei",
                               u"Noto Serif CJK SC", u"Noto Sans CJK SC"});
    case Face::Hei:
        return firstInstalled({u"WenQuanYi Zen Hei", u"WenQuanYi Micro Hei", u"AR PL UMing CN",
                               u"Noto Sans CJK SC", u"Droid Sans Fallback", u"Noto Serif CJK SC"});
    case Face::FixedPitch:
        return firstInstalled({u"WenQuanYi Zen Hei Mono", u"WenQuanYi Micro Hei Mono",
                               u"Noto Sans Mono CJK SC", u"WenQuanYi Zen Hei", u"Noto Sans CJK SC"});
    }
    return {};
}

} // namespace

QString installedFamily(const QString &reportFamily) {
    static QHash<QString, QString> cache;
    const auto found = cache.constFind(reportFamily);
    if (found != cache.cend())
        return *found;
    QString family = installedFace(faceOf(reportFamily));
    if (family.isEmpty())
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    cache.insert(reportFamily, family);
    return family;
}

QStringList installedFamilies(const QString &reportFamily) {
    static QHash<QString, QStringList> cache;
    const auto found = cache.constFind(reportFamily);
    if (found != cache.cend())
        return *found;
    QString latin;
    switch (faceOf(reportFamily)) {
    case Face::Ming:
    case Face::Kai:
        latin = firstInstalled({u"DejaVu Serif", u"Liberation Serif"});
        break;
    case Face::Hei:
        latin = firstInstalled({u"DejaVu Sans", u"Liberation Sans"});
        break;
    case Face::FixedPitch:
        // The fixed-width face's own Latin letters are half as wide as its ideographs; another
        // face's would spoil the columns.
        break;
    }
    QStringList families;
    if (!latin.isEmpty())
        families.append(latin);
    families.append(installedFamily(reportFamily));
    cache.insert(reportFamily, families);
    return families;
}

QFont fontFor(const TextStyle &style) {
    QFont font;
    font.setFamilies(installedFamilies(style.family));
    font.setPointSizeF(style.pointSize > 0 ? style.pointSize : 9);
    font.setBold(style.bold);
    if (faceOf(style.family) == Face::FixedPitch)
        font.setFixedPitch(true);
    return font;
}

void installFontSubstitutions() {
    for (const QString &name :
         {QStringLiteral("宋体"), QStringLiteral("华文中宋"), QStringLiteral("华文宋体"),
          QStringLiteral("仿宋"), QStringLiteral("仿宋_GB2312"), QStringLiteral("楷体"),
          QStringLiteral("楷体_GB2312"), QStringLiteral("黑体"), QStringLiteral("微软雅黑"),
          FixedPitchFamily})
        QFont::insertSubstitutions(name, installedFamilies(name));
}

namespace {

// A device at the measuring resolution, for font metrics.
const QImage &measuringDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(int(PdfDpi / 0.0254 + 0.5));
        image.setDotsPerMeterY(int(PdfDpi / 0.0254 + 0.5));
        return image;
    }();
    return device;
}

} // namespace

TextMeasure::TextMeasure(const TextStyle &style)
    : m_metrics(fontFor(style), &measuringDevice()), m_mmPerDot(25.4 / measuringDevice().logicalDpiX()) {}

double TextMeasure::width(const QString &text) const {
    if (!text.contains(u'\n'))
        return m_metrics.horizontalAdvance(text) * m_mmPerDot;
    double widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, m_metrics.horizontalAdvance(line));
    return widest * m_mmPerDot;
}

double TextMeasure::lineHeight() const {
    return m_metrics.lineSpacing() * m_mmPerDot;
}

int TextMeasure::wrappedLines(const QString &text, double width) const {
    const QRectF needed =
        m_metrics.boundingRect(QRectF(0, 0, width / m_mmPerDot, 1e9), Qt::TextWrapAnywhere, text);
    return std::max(1, int(needed.height() / m_metrics.lineSpacing() + 0.5));
}

namespace {

constexpr int SingleLine = Qt::TextSingleLine | Qt::TextDontClip;
constexpr int Wrapped = Qt::TextWrapAnywhere | Qt::TextDontClip;

// Draws text whole in inner: on one line when it fits; else wrapped when the cell is tall enough;
// else in a smaller font, one line or wrapped, down to MinimumPointSize; at that size wrapped,
// even if it runs out of the cell. A value is never cut.
void drawWhole(QPainter &painter, const QFontMetricsF &metrics, const QRectF &inner, Qt::Alignment align,
               const QString &text) {
    const bool oneLine = !text.contains(u'\n');
    if (oneLine && metrics.horizontalAdvance(text) <= inner.width()) {
        painter.drawText(inner, int(align) | SingleLine, text);
        return;
    }
    auto fitsWrapped = [&](const QFontMetricsF &m) {
        const QRectF needed = m.boundingRect(QRectF(0, 0, inner.width(), 1e9), Wrapped, text);
        return needed.width() <= inner.width() + 0.5 && needed.height() <= inner.height() + 0.5;
    };
    if (fitsWrapped(metrics)) {
        painter.drawText(inner, int(align) | Wrapped, text);
        return;
    }
    const QFont base = painter.font();
    const double basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : 9;
    const double floorPoints = std::min(basePoints, MinimumPointSize);
    QFont smaller = base;
    for (double points = basePoints * 0.9; points > floorPoints; points *= 0.9) {
        smaller.setPointSizeF(points);
        const QFontMetricsF m(smaller, painter.device());
        if (oneLine && m.horizontalAdvance(text) <= inner.width()) {
            painter.setFont(smaller);
            painter.drawText(inner, int(align) | SingleLine, text);
            painter.setFont(base);
            return;
        }
        if (fitsWrapped(m)) {
            painter.setFont(smaller);
            painter.drawText(inner, int(align) | Wrapped, text);
            painter.setFont(base);
            return;
        }
    }
    smaller.setPointSizeF(floorPoints);
    painter.setFont(smaller);
    painter.drawText(inner, int(align) | Wrapped, text);
    painter.setFont(base);
}

} // namespace

void paintPage(QPainter &painter, const Document &document, const Page &page, double dotsPerMm) {
    auto toDevice = [dotsPerMm](const QRectF &mm) {
        return QRectF(mm.x() * dotsPerMm, mm.y() * dotsPerMm, mm.width() * dotsPerMm,
                      mm.height() * dotsPerMm);
    };
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * dotsPerMm);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    int currentStyle = -1;
    QColor textColor = pen.color();
    QFontMetricsF metrics(painter.font());
    const double padding = CellPadding * dotsPerMm;
    // Text the layout measured to fit is drawn as it is where the device measures text as the
    // layout did; measuring shapes the text, as much work as drawing it.
    const QPaintDevice *device = painter.device();
    const bool measuredAlike = device && device->logicalDpiX() == PdfDpi && device->logicalDpiY() == PdfDpi;
    for (const Item &item : page.items) {
        const QRectF rect = toDevice(item.rect);
        switch (item.kind) {
        case Item::Kind::Line:
            painter.drawLine(rect.topLeft(), rect.bottomRight());
            break;
        case Item::Kind::Box:
            painter.drawRect(rect);
            break;
        case Item::Kind::Text: {
            if (item.framed)
                painter.drawRect(rect);
            if (item.text.isEmpty())
                break;
            if (item.style != currentStyle) {
                currentStyle = item.style;
                const TextStyle style = item.style >= 0 && item.style < document.styles.size()
                                            ? document.styles.at(item.style)
                                            : TextStyle{};
                painter.setFont(QFont(fontFor(style), painter.device()));
                metrics = QFontMetricsF(painter.font(), painter.device());
                textColor = style.color;
            }
            const QRectF inner = rect.adjusted(padding, 0, -padding, 0);
            if (textColor != pen.color())
                painter.setPen(textColor);
            if (item.whole && measuredAlike && !item.text.contains(u'\n'))
                painter.drawText(inner, int(item.align) | SingleLine, item.text);
            else
                drawWhole(painter, metrics, inner, item.align, item.text);
            if (textColor != pen.color())
                painter.setPen(pen);
            break;
        }
        }
    }
}

bool render(const Document &document, QPagedPaintDevice &device, QString *error, LongRun *run) {
    const PageIndex index(document);
    device.setPageLayout(document.page.pageLayout());
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印");
        return false;
    }
    if (run)
        run->setRange(0, index.count());
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    QString failure;
    index.forEach([&](const Page &page) {
        if (page.number > 1 && !device.newPage()) {
            failure = QStringLiteral("无法开始新的一页");
            return false;
        }
        paintPage(painter, document, page, dotsPerMm);
        if (run && !run->advance(page.number)) {
            failure = StoppedText;
            return false;
        }
        return true;
    });
    const bool ended = painter.end();
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return ended;
}

QByteArray toPdf(const Document &document, QString *error, LongRun *run) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PdfDpi);
        writer.setTitle(document.name);
        writer.setCreator(QStringLiteral("Tessarine"));
        if (!render(document, writer, error, run))
            return {};
    }
    return buffer.data();
}

bool writePdf(const Document &document, const QString &path, QString *error, LongRun *run) {
    const QByteArray pdf = toPdf(document, error, run);
    return !pdf.isEmpty() && savefile::writeWhole(path, pdf, error);
}

bool render(const Picture &picture, QPagedPaintDevice &device, QString *error) {
    device.setPageLayout(picture.page.pageLayout());
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印");
        return false;
    }
    const QRect area = device.pageLayout().paintRectPixels(device.logicalDpiX());
    if (picture.paint)
        picture.paint(painter, QRectF(QPointF(0, 0), QSizeF(area.size())));
    return painter.end();
}

bool writePdf(const Picture &picture, const QString &path, QString *error) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PdfDpi);
        writer.setTitle(picture.name);
        writer.setCreator(QStringLiteral("Tessarine"));
        if (!render(picture, writer, error))
            return false;
    }
    return savefile::writeWhole(path, buffer.data(), error);
}

} // namespace report
