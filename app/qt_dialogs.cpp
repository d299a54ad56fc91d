// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt implementation of the wizard's dialogs.
#include "app/wizard_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>

namespace orvandel {

namespace {

// The preview pane beside the file list: the selected picture scaled into a framed box.
class TPreviewPane : public QLabel {
public:
    // The pane keeps one fixed size whatever picture is shown, so the dialog's layout does not
    // jump as the selection moves; the text stands in until a readable picture is chosen.
    explicit TPreviewPane(QWidget* parent) : QLabel(parent) {
        setFixedSize(220, 220);
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Sunken);
        setText(QObject::tr("No preview"));
    }

    // Called for every entry the dialog's cursor lands on, folders included.
    void ShowFile(const QString& file_name) {
        QImageReader reader(file_name);
        // Pictures with an orientation tag are shown turned upright.
        reader.setAutoTransform(true);
        // The reader decodes straight to the pane's size, less a 12 px margin, keeping the aspect
        // ratio: a 2480×3508 scan in the 208×208 box is read as about 147×208. When the size
        // cannot be read ahead, the picture is read at full size.
        const QSize full = reader.size();
        if (full.isValid()) {
            reader.setScaledSize(full.scaled(size() - QSize(12, 12), Qt::KeepAspectRatio));
        }
        const QImage image = reader.read();
        // A folder, or a file Qt cannot read, clears the picture and brings the text back, so no
        // picture of an earlier selection stays.
        if (image.isNull()) {
            setPixmap(QPixmap());
            setText(QObject::tr("No preview"));
            return;
        }
        setPixmap(QPixmap::fromImage(image));
    }
};

class TQtWizardDialogs final : public TWizardDialogs {
public:
    QStringList OpenImageFiles(QWidget* parent, const QString& filter) override {
        QFileDialog dialog(parent);
        // Only Qt's own dialog has a layout this code can reach; with a native one the cast below
        // finds nothing and the dialog simply has no preview.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(filter);
        dialog.setSizeGripEnabled(true);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid != nullptr) {
            auto* preview = new TPreviewPane(&dialog);
            // The pane goes in a new column right of the dialog's own, from row 1 down over the
            // remaining rows.
            grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
            QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                             [preview](const QString& path) { preview->ShowFile(path); });
        }
        // Cancelling gives an empty list, which callers take as no files.
        if (dialog.exec() != QDialog::Accepted) { return {}; }
        return dialog.selectedFiles();
    }

    QString BrowseForFolder(QWidget* parent, const QString& title) override {
        return QFileDialog::getExistingDirectory(parent, title, QString(),
                                                 QFileDialog::ShowDirsOnly);
    }

    // Only the Ok button gives true; Cancel or closing the box gives false.
    bool AskOkCancel(QWidget* parent, const QString& text, const QString& caption) override {
        return QMessageBox::question(parent, caption, text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }

    void ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                     TIcon icon) override {
        // An icon value other than these three shows nothing.
        switch (icon) {
        case TIcon::Information:
            QMessageBox::information(parent, caption, text);
            break;
        case TIcon::Warning:
            QMessageBox::warning(parent, caption, text);
            break;
        case TIcon::Critical:
            QMessageBox::critical(parent, caption, text);
            break;
        }
    }

    void OpenInShell(const QUrl& target) override { QDesktopServices::openUrl(target); }

    void StartDetached(const QString& program, const QString& folder) override {
        // The program starts with no arguments in `folder`; whether it could be started is not
        // reported.
        QProcess::startDetached(program, {}, folder);
    }
};

// One slot for the whole program, empty until WizardDialogs or SetWizardDialogs fills it; its
// object lives until the program ends.
std::unique_ptr<TWizardDialogs>& Installed() {
    static std::unique_ptr<TWizardDialogs> dialogs;
    return dialogs;
}

} // namespace

TWizardDialogs& WizardDialogs() {
    // The Qt dialogs are made on first use when none were installed.
    if (!Installed()) { Installed() = MakeQtWizardDialogs(); }
    return *Installed();
}

// The dialogs installed before are destroyed here, so references taken from WizardDialogs earlier
// must not be used after it. Installing null makes the next WizardDialogs call install the Qt ones
// again.
void SetWizardDialogs(std::unique_ptr<TWizardDialogs> dialogs) { Installed() = std::move(dialogs); }

std::unique_ptr<TWizardDialogs> MakeQtWizardDialogs() {
    return std::make_unique<TQtWizardDialogs>();
}

} // namespace orvandel
