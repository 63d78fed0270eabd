/*
 * Loads a text or RTF file as a string and renders a string onto a white 24-bit page.
 * ReadTextDocument turns RTF into plain text and otherwise decodes the bytes as UTF-8, falling
 * back to Latin-1. RenderTextPage lays the text out with QTextDocument and paints it straight into
 * the bitmap's memory.
 */
#include "TextImporter.h"

#include "codecs/model/Stream.h"
#include "document/RtfText.h"
#include "document/ui/BitmapImage.h"

#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace lumara {

QString ReadTextDocument(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::string data(bytes.begin(), bytes.end());
    std::string ext = std::filesystem::path(path).extension().string();
    // Upper-cased so that .rtf and .Rtf both match.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // The contents tell an RTF whose name has no extension.
    if (ext == ".RTF" || data.starts_with("{\\rtf")) return QString::fromStdString(RtfToText(data));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(data.data(), qsizetype(data.size())));
    // One invalid UTF-8 sequence makes the whole file Latin-1, which maps each byte to one
    // character and cannot fail.
    if (utf8.hasError()) text = QString::fromLatin1(data.data(), qsizetype(data.size()));
    return text;
}

Bitmap RenderTextPage(const QString& text, int width, int height, const QFont& font) {
    // A 0 by 0 request gives a 16 by 16 page.
    width = std::max(width, 16);
    height = std::max(height, 16);
    Bitmap page(width, height, 24);
    page.Fill(0xFFFFFF);
    // The QImage wraps the bitmap's rows and stride without copying, so painting on it writes into
    // page; the painter ends before page is returned.
    QImage view(page.Bits(), width, height, page.RowBytes(), QImage::Format_BGR888);
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setPlainText(text);
    doc.setTextWidth(width);
    doc.setDocumentMargin(4);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::TextAntialiasing);
    doc.drawContents(&painter, QRectF(0, 0, width, height));
    painter.end();
    return page;
}

} // namespace lumara
