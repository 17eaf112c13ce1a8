// SPDX-License-Identifier: MIT
#include "ui/ImageResource.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace ui {

namespace {

// Finds numbered SVG files, parses each once and keeps the rendered pixmaps, all in one
// process-wide cache. A request goes from number to path to renderer to pixmap, and each step
// fills its table on first use. Nothing is evicted.
struct Cache {
    QHash<int, QString> files; // number -> resource path
    QHash<int, std::shared_ptr<QSvgRenderer>> renderers;
    QHash<QPair<int, int>, QPixmap> pixmaps; // (number, ratio * 100)
    bool scanned = false;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

QString FileOf(int number)
{
    Cache& c = TheCache();
    if (!c.scanned) {
        c.scanned = true;
        const QDir dir(QStringLiteral(":/images"));
        for (const QString& name : dir.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
            bool ok = false;
            // The number is what precedes the first dash or dot: "12-name.svg" and "12.svg" both
            // give 12. Names without a leading number are skipped.
            const int n = name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('.'), 0, 0).toInt(&ok);
            if (ok)
                c.files.insert(n, dir.filePath(name));
        }
    }
    return c.files.value(number);
}

QSvgRenderer* RendererOf(int number)
{
    Cache& c = TheCache();
    auto it = c.renderers.find(number);
    if (it != c.renderers.end())
        return it->get();
    const QString file = FileOf(number);
    if (file.isEmpty())
        return nullptr;
    auto renderer = std::make_shared<QSvgRenderer>(file);
    if (!renderer->isValid())
        return nullptr;
    c.renderers.insert(number, renderer);
    // The raw pointer stays good because the cache keeps its shared owner.
    return renderer.get();
}

} // namespace

bool ImageResource::Exists(int number) { return RendererOf(number) != nullptr; }

QSize ImageResource::Size(int number)
{
    QSvgRenderer* r = RendererOf(number);
    return r ? r->defaultSize() : QSize();
}

QPixmap ImageResource::Pixmap(int number, qreal ratio)
{
    QSvgRenderer* r = RendererOf(number);
    if (!r)
        return QPixmap();
    if (ratio <= 0)
        ratio = 1;
    // The ratio is keyed in hundredths, so 1.25 becomes 125 and floating-point noise does not
    // cause a second rendering.
    const QPair<int, int> key(number, int(std::lround(ratio * 100)));
    Cache& c = TheCache();
    auto it = c.pixmaps.find(key);
    if (it != c.pixmaps.end())
        return *it;
    const QSize size = r->defaultSize();
    // Rounded up so that no edge is cut: 15 pixels at 1.25 need 18.75, so 19.
    QPixmap pixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        r->render(&p, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    // Set only after rendering, since the painter above works in real pixels and would otherwise
    // scale a second time.
    pixmap.setDevicePixelRatio(ratio);
    c.pixmaps.insert(key, pixmap);
    return pixmap;
}

bool ImageResource::Draw(QPainter& painter, int number, const QRectF& target, const QRectF& source)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = Pixmap(number, ratio);
    if (pixmap.isNull())
        return false;
    // drawPixmap takes the source in the pixmap's real pixels: at ratio 1.5, a cell at x 16 starts
    // at 24.
    const QRectF src(source.x() * ratio, source.y() * ratio, source.width() * ratio, source.height() * ratio);
    painter.drawPixmap(target, pixmap, src);
    return true;
}

} // namespace ui
