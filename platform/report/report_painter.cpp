#include "platform/report/report_painter.h"

#include "platform/files/save_file.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>

namespace report {

namespace {

bool isSerifName(const QString &family) {
    static const std::array<QStringView, 9> serif = {u"宋体",     u"新宋体",      u"华文中宋",
                                                     u"华文宋体", u"仿宋",        u"仿宋_GB2312",
                                                     u"楷体",     u"楷体_GB2312", u"Times New Roman"};
    return std::any_of(serif.begin(), serif.end(),
                       [&](QStringView name) { return family.compare(name, Qt::CaseInsensitive) == 0; });
}

QString firstInstalled(std::initializer_list<QStringView> candidates) {
    const QStringList families = QFontDatabase::families();
    for (const QStringView candidate : candidates) {
        for (const QString &family : families) {
            if (family.compare(candidate, Qt::CaseInsensitive) == 0)
                return family;
        }
    }
    return {};
}

} // namespace

QString installedFamily(const QString &reportFamily) {
    static QHash<QString, QString> cache;
    const auto found = cache.constFind(reportFamily);
    if (found != cache.cend())
        return *found;
    QString family = isSerifName(reportFamily)
                         ? firstInstalled({u"Noto Serif CJK SC", u"Noto Serif CJK", u"AR PL UMing CN",
                                           u"Noto Sans CJK SC", u"WenQuanYi Zen Hei"})
                         : firstInstalled({u"Noto Sans CJK SC", u"Noto Sans CJK", u"WenQuanYi Zen Hei",
                                           u"Droid Sans Fallback", u"Noto Serif CJK SC"});
    if (family.isEmpty())
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    cache.insert(reportFamily, family);
    return family;
}

QStringList installedFamilies(const QString &reportFamily) {
    const QString latin = isSerifName(reportFamily) ? firstInstalled({u"DejaVu Serif", u"Liberation Serif"})
                                                    : firstInstalled({u"DejaVu Sans", u"Liberation Sans"});
    QStringList families;
    if (!latin.isEmpty())
        families.append(latin);
    families.append(installedFamily(reportFamily));
    return families;
}

QFont fontFor(const TextStyle &style) {
    QFont font;
    font.setFamilies(installedFamilies(style.family));
    font.setPointSizeF(style.pointSize > 0 ? style.pointSize : 9);
    font.setBold(style.bold);
    return font;
}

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
    const double padding = 0.8 * dotsPerMm;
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
            // Text wider than its cell is cut with an ellipsis rather than running into the next one.
            const QString text = metrics.horizontalAdvance(item.text) > inner.width()
                                     ? metrics.elidedText(item.text, Qt::ElideRight, inner.width())
                                     : item.text;
            if (textColor != pen.color()) {
                painter.setPen(textColor);
                painter.drawText(inner, int(item.align | Qt::TextSingleLine | Qt::TextDontClip), text);
                painter.setPen(pen);
            } else {
                painter.drawText(inner, int(item.align | Qt::TextSingleLine | Qt::TextDontClip), text);
            }
            break;
        }
        }
    }
}

bool render(const Document &document, const QList<Page> &pages, QPagedPaintDevice &device, QString *error) {
    device.setPageLayout(document.page.pageLayout());
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印");
        return false;
    }
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("无法开始新的一页");
            return false;
        }
        paintPage(painter, document, pages.at(i), dotsPerMm);
    }
    return painter.end();
}

bool render(const Document &document, QPagedPaintDevice &device, QString *error) {
    return render(document, paginate(document), device, error);
}

QByteArray toPdf(const Document &document, QString *error) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setTitle(document.name);
        writer.setCreator(QStringLiteral("Tessarine"));
        if (!render(document, writer, error))
            return {};
    }
    return buffer.data();
}

bool writePdf(const Document &document, const QString &path, QString *error) {
    const QByteArray pdf = toPdf(document, error);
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
        writer.setResolution(600);
        writer.setTitle(picture.name);
        writer.setCreator(QStringLiteral("Tessarine"));
        if (!render(picture, writer, error))
            return false;
    }
    return savefile::writeWhole(path, buffer.data(), error);
}

} // namespace report
