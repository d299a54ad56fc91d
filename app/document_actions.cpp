// The handlers that touch the output document: open it when page 2 is left, add one page per
// picture on page 3, close it when page 3 is left.
#include "app/umain.h"

#include "app/open_filter.h"
#include "app/wizard_dialogs.h"

namespace orvandel {

void Tmainform::StartDocument() { ImageView1->Blank(); }

void Tmainform::AddPageToOutput() {}

void Tmainform::FinishDocument() {}

void Tmainform::Button2Click() {
    const QStringList file_names = WizardDialogs().OpenImageFiles(this, OpenDialogFilter());
    AddPagesFromFiles(file_names);
}

void Tmainform::Button3Click() {}

void Tmainform::AddPagesFromFiles(const QStringList& file_names) {
    for (const QString& file_name : file_names) {
        AddPageFromFile(file_name);
    }
}

bool Tmainform::AddPageFromFile(const QString&) { return false; }

QString Tmainform::OpenDialogFilter() {
    return BuildOpenDialogFilter({{"JPEG Bitmap", "JPG;JPEG;JPE;JIF"}});
}

} // namespace orvandel
