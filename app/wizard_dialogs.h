// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog and shell call of the wizard goes through one interface, so that tests can answer
// them without a person. The program installs the Qt implementation; tests install a scripted one.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QWidget;

namespace orvandel {

class TWizardDialogs {
public:
    enum class TIcon { Information, Warning, Critical };

    virtual ~TWizardDialogs() = default;
    // The image open dialog with a preview: the chosen files in the order listed, or none when
    // the user cancels. `filter` is a file-dialog filter ("Images (*.jpg *.png);;...").
    virtual QStringList OpenImageFiles(QWidget* parent, const QString& filter) = 0;
    // The folder browser (file-system folders only): the chosen folder, or empty on cancel.
    virtual QString BrowseForFolder(QWidget* parent, const QString& title) = 0;
    // A message box with OK and Cancel and a question icon: true when the answer is OK.
    virtual bool AskOkCancel(QWidget* parent, const QString& text, const QString& caption) = 0;
    // A message box with OK only.
    virtual void ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                             TIcon icon) = 0;
    // Opens a document or address with the desktop's program for it; failures are not reported.
    virtual void OpenInShell(const QUrl& target) = 0;
    // Starts `program` in `folder` and does not wait for it; failures are not reported.
    virtual void StartDetached(const QString& program, const QString& folder) = 0;
};

// The dialogs in use: the Qt ones unless SetWizardDialogs installed others.
TWizardDialogs& WizardDialogs();
void SetWizardDialogs(std::unique_ptr<TWizardDialogs> dialogs);

// The real dialogs.
std::unique_ptr<TWizardDialogs> MakeQtWizardDialogs();

} // namespace orvandel
