// The wizard's entry point: `orvandel [FILE]...`.
#include "app/application.h"
#include "app/umain.h"

int main(int argc, char** argv) {
    orvandel::TOrvandelApplication application(argc, argv);
    // Closing the window finishes a document left open (and says so when it cannot be written),
    // then destroys the window.
    auto* form = new orvandel::Tmainform(QCoreApplication::applicationDirPath());
    form->QueuePages(application.PageFiles());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return QApplication::exec();
}
