#include "app/open_filter.h"

#include <QStringList>

namespace orvandel {

namespace {

QStringList Patterns(const QString& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions.split(';', Qt::SkipEmptyParts)) {
        const QString lower = "*." + extension.trimmed().toLower();
        const QString upper = "*." + extension.trimmed().toUpper();
        if (!patterns.contains(lower)) { patterns << lower; }
        if (!patterns.contains(upper)) { patterns << upper; }
    }
    return patterns;
}

} // namespace

QString BuildOpenDialogFilter(const std::vector<TOpenFilterEntry>& readable) {
    QStringList all;
    QStringList filters;
    for (const TOpenFilterEntry& entry : readable) {
        const QStringList patterns = Patterns(entry.Extensions);
        if (patterns.isEmpty()) { continue; }
        for (const QString& pattern : patterns) {
            if (!all.contains(pattern)) { all << pattern; }
        }
        filters << entry.DisplayName + " (" + patterns.join(' ') + ")";
    }
    if (!all.isEmpty()) { filters.prepend("All pictures (" + all.join(' ') + ")"); }
    filters << "All files (*)";
    return filters.join(";;");
}

} // namespace orvandel
