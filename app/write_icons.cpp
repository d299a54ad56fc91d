// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: writes the application icon as a hicolor theme tree, from the same painting as the
// window icon. Usage: write_icons FOLDER NAME writes FOLDER/<size>x<size>/apps/NAME.png for every
// size of kIconSizes and then FOLDER/scalable/apps/NAME.svg, last, so that the build can take the
// SVG as the mark of a complete tree. Exits 1 when a file cannot be written.
#include "app/artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

// The size the SVG declares; it scales to any other.
constexpr int kSvgSize = 256;

bool WritePng(const QDir& root, const QString& name, int size) {
    const QString folder = QString("%1x%1/apps").arg(size);
    return root.mkpath(folder) &&
           orvandel::IconImage(size).save(root.filePath(folder + "/" + name + ".png"), "PNG");
}

bool WriteSvg(const QDir& root, const QString& name) {
    if (!root.mkpath("scalable/apps")) { return false; }
    QSvgGenerator generator;
    generator.setFileName(root.filePath("scalable/apps/" + name + ".svg"));
    generator.setSize(QSize(kSvgSize, kSvgSize));
    generator.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    generator.setTitle("Orvandel");
    generator.setDescription("The Orvandel owl");
    QPainter painter;
    if (!painter.begin(&generator)) { return false; }
    orvandel::PaintIcon(painter, kSvgSize);
    return painter.end();
}

} // namespace

int main(int argc, char** argv) {
    const QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: write_icons FOLDER NAME\n", stderr);
        return 2;
    }
    const QDir root(arguments[1]);
    const QString& name = arguments[2];
    bool written = true;
    for (const int size : orvandel::kIconSizes) {
        written = written && WritePng(root, name, size);
    }
    if (!written || !WriteSvg(root, name)) {
        std::fprintf(stderr, "write_icons: cannot write the icons into %s\n",
                     qPrintable(root.path()));
        return 1;
    }
    return 0;
}
