<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>QObject</name>
    <message>
        <source>No preview</source>
        <translation>Keine Vorschau</translation>
    </message>
</context>
<context>
    <name>orvandel</name>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden. %2</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geschrieben werden. %2</translation>
    </message>
</context>
<context>
    <name>orvandel::Artwork</name>
    <message>
        <source>Photos and scans to PDF and PostScript</source>
        <translation>Fotos und Scans als PDF und PostScript</translation>
    </message>
    <message>
        <source>Please select the output format</source>
        <translation>Bitte wählen Sie das Ausgabeformat</translation>
    </message>
    <message>
        <source>Every picture you add becomes one page of the document.</source>
        <translation>Jedes Bild, das Sie hinzufügen, wird eine Seite des Dokuments.</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Ausgewählt</translation>
    </message>
    <message>
        <source>Click to select</source>
        <translation>Zum Auswählen klicken</translation>
    </message>
    <message>
        <source>Portable Document Format</source>
        <translation>Portable Document Format</translation>
    </message>
    <message>
        <source>PostScript Level 2</source>
        <translation>PostScript Level 2</translation>
    </message>
    <message>
        <source>A PDF document looks the same on every computer and every printer. Choose it to share, mail or archive your photographs and scanned pages as one file.</source>
        <translation>Ein PDF-Dokument sieht auf jedem Computer und jedem Drucker gleich aus. Wählen Sie es, um Ihre Fotos und gescannten Seiten als eine Datei weiterzugeben, zu versenden oder zu archivieren.</translation>
    </message>
    <message>
        <source>PostScript is the page language of laser printers and print shops. Choose it to send your pages straight to a PostScript printer or to a print service.</source>
        <translation>PostScript ist die Seitenbeschreibungssprache von Laserdruckern und Druckereien. Wählen Sie es, um Ihre Seiten direkt an einen PostScript-Drucker oder einen Druckdienst zu senden.</translation>
    </message>
    <message>
        <source>Output location</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>Folder of the new document</source>
        <translation>Ordner des neuen Dokuments</translation>
    </message>
    <message>
        <source>Paper size</source>
        <translation>Papierformat</translation>
    </message>
    <message>
        <source>Every page fits this paper</source>
        <translation>Alle Seiten passen darauf</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Komprimierung</translation>
    </message>
    <message>
        <source>How the pictures are stored</source>
        <translation>So werden Bilder gespeichert</translation>
    </message>
    <message>
        <source>New page</source>
        <translation>Neue Seite</translation>
    </message>
    <message>
        <source>from file</source>
        <translation>aus Datei</translation>
    </message>
    <message>
        <source>from scanner</source>
        <translation>vom Scanner</translation>
    </message>
    <message>
        <source>DONE</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Your document is complete and saved in the folder you chose. Click Next to make another one.</source>
        <translation>Ihr Dokument ist vollständig und im gewählten Ordner gespeichert. Klicken Sie auf Weiter, um ein weiteres zu erstellen.</translation>
    </message>
</context>
<context>
    <name>orvandel::Formats</name>
    <message>
        <source>TIFF Bitmap</source>
        <translation>TIFF-Bild</translation>
    </message>
    <message>
        <source>CompuServe Bitmap</source>
        <translation>CompuServe-Bild (GIF)</translation>
    </message>
    <message>
        <source>JPEG Bitmap</source>
        <translation>JPEG-Bild</translation>
    </message>
    <message>
        <source>PaintBrush</source>
        <translation>PaintBrush-Bild</translation>
    </message>
    <message>
        <source>Windows Bitmap</source>
        <translation>Windows-Bitmap</translation>
    </message>
    <message>
        <source>Windows Icon</source>
        <translation>Windows-Symbol</translation>
    </message>
    <message>
        <source>Windows Cursor</source>
        <translation>Windows-Mauszeiger</translation>
    </message>
    <message>
        <source>Portable Network Graphics</source>
        <translation>Portable Network Graphics</translation>
    </message>
    <message>
        <source>Targa Bitmap</source>
        <translation>Targa-Bild</translation>
    </message>
    <message>
        <source>Portable Pixmap, GrayMap, BitMap</source>
        <translation>Portable Pixmap, Graymap, Bitmap</translation>
    </message>
    <message>
        <source>Wireless Bitmap</source>
        <translation>Wireless-Bitmap</translation>
    </message>
    <message>
        <source>JPEG2000</source>
        <translation>JPEG 2000</translation>
    </message>
    <message>
        <source>JPEG2000 Code Stream</source>
        <translation>JPEG-2000-Codestream</translation>
    </message>
    <message>
        <source>Multipage PCX</source>
        <translation>Mehrseitiges PCX</translation>
    </message>
    <message>
        <source>Camera RAW</source>
        <translation>Kamera-Rohdaten</translation>
    </message>
    <message>
        <source>WebP</source>
        <translation>WebP</translation>
    </message>
    <message>
        <source>HEIF</source>
        <translation>HEIF</translation>
    </message>
    <message>
        <source>DICOM Bitmap</source>
        <translation>DICOM-Bild</translation>
    </message>
    <message>
        <source>Windows Metafile</source>
        <translation>Windows-Metadatei</translation>
    </message>
    <message>
        <source>Enhanced Windows Metafile</source>
        <translation>Erweiterte Windows-Metadatei</translation>
    </message>
    <message>
        <source>PostScript Level 2</source>
        <translation>PostScript Level 2</translation>
    </message>
    <message>
        <source>Adobe PDF</source>
        <translation>Adobe PDF</translation>
    </message>
    <message>
        <source>Photoshop PSD</source>
        <translation>Photoshop PSD</translation>
    </message>
    <message>
        <source>Microsoft HD Photo</source>
        <translation>Microsoft HD Photo</translation>
    </message>
    <message>
        <source>Vectorial objects</source>
        <translation>Vektorobjekte</translation>
    </message>
    <message>
        <source>Layers</source>
        <translation>Ebenen</translation>
    </message>
    <message>
        <source>Layers and objects</source>
        <translation>Ebenen und Objekte</translation>
    </message>
    <message>
        <source>All pictures (%1)</source>
        <translation>Alle Bilder (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>orvandel::TImageView</name>
    <message>
        <source>Each picture you add becomes the next page.
Add one from a file or a scanner, or drop image files here.</source>
        <translation>Jedes Bild, das Sie hinzufügen, wird die nächste Seite.
Fügen Sie eines aus einer Datei oder vom Scanner hinzu, oder ziehen Sie Bilddateien hierher.</translation>
    </message>
</context>
<context>
    <name>orvandel::TPageListModel</name>
    <message>
        <source>, turned right</source>
        <translation>, nach rechts gedreht</translation>
    </message>
    <message>
        <source>, upside down</source>
        <translation>, auf dem Kopf</translation>
    </message>
    <message>
        <source>, turned left</source>
        <translation>, nach links gedreht</translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>Seite %1</translation>
    </message>
    <message>
        <source>, blank</source>
        <translation>, leer</translation>
    </message>
</context>
<context>
    <name>orvandel::TScanDialog</name>
    <message>
        <source>The document feeder is empty.</source>
        <translation>Der Dokumenteneinzug ist leer.</translation>
    </message>
    <message>
        <source>The scan was cancelled.</source>
        <translation>Das Scannen wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Paper jam in the document feeder.</source>
        <translation>Papierstau im Dokumenteneinzug.</translation>
    </message>
    <message>
        <source>The scanner&apos;s cover is open.</source>
        <translation>Der Deckel des Scanners ist offen.</translation>
    </message>
    <message>
        <source>The scanner is busy.</source>
        <translation>Der Scanner ist belegt.</translation>
    </message>
    <message>
        <source>The scanner stopped answering (unplugged or switched off).</source>
        <translation>Der Scanner antwortet nicht mehr (ausgesteckt oder ausgeschaltet).</translation>
    </message>
    <message>
        <source>The scanner reported an error.</source>
        <translation>Der Scanner hat einen Fehler gemeldet.</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>Bit</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Black and white</source>
        <translation>Schwarzweiß</translation>
    </message>
    <message>
        <source>Document feeder, both sides</source>
        <translation>Dokumenteneinzug, beidseitig</translation>
    </message>
    <message>
        <source>Document feeder</source>
        <translation>Dokumenteneinzug</translation>
    </message>
    <message>
        <source>Flatbed</source>
        <translation>Flachbett</translation>
    </message>
    <message>
        <source>Scan pages</source>
        <translation>Seiten scannen</translation>
    </message>
    <message>
        <source>S&amp;canner:</source>
        <translation>S&amp;canner:</translation>
    </message>
    <message>
        <source>Search a&amp;gain</source>
        <translation>Erneut s&amp;uchen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>A&amp;dvanced settings</source>
        <translation>&amp;Weitere Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Scan</source>
        <translation>&amp;Scannen</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>Schl&amp;ießen</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>The scanner to scan with</source>
        <translation>Der Scanner, mit dem gescannt wird</translation>
    </message>
    <message>
        <source>Look for scanners again</source>
        <translation>Noch einmal nach Scannern suchen</translation>
    </message>
    <message>
        <source>Show every other setting of the scanner</source>
        <translation>Alle übrigen Einstellungen des Scanners zeigen</translation>
    </message>
    <message>
        <source>Scan one page from the flatbed, or every sheet in the document feeder</source>
        <translation>Eine Seite vom Flachbett scannen oder jedes Blatt im Dokumenteneinzug</translation>
    </message>
    <message>
        <source>Close the scanner dialog</source>
        <translation>Den Scannerdialog schließen</translation>
    </message>
    <message>
        <source>Part of the page read</source>
        <translation>Gelesener Teil der Seite</translation>
    </message>
    <message>
        <source>Scanner status</source>
        <translation>Scannerstatus</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen …</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Stop scanning; the pages scanned are kept</source>
        <translation>Das Scannen beenden; die gescannten Seiten bleiben erhalten</translation>
    </message>
    <message>
        <source>Looking for scanners…</source>
        <translation>Scanner werden gesucht …</translation>
    </message>
    <message>
        <source>No acquisition devices could be located on your computer.</source>
        <translation>Auf Ihrem Computer wurden keine Erfassungsgeräte gefunden.</translation>
    </message>
    <message>
        <source>Opening %1…</source>
        <translation>%1 wird geöffnet …</translation>
    </message>
    <message>
        <source>The scanner %1 could not be opened.</source>
        <translation>Der Scanner %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The scanner did not take every setting: %1</source>
        <translation>Der Scanner hat nicht jede Einstellung übernommen: %1</translation>
    </message>
    <message>
        <source>Ready to scan.</source>
        <translation>Bereit zum Scannen.</translation>
    </message>
    <message>
        <source>The scanner did not take this setting: %1</source>
        <translation>Der Scanner hat diese Einstellung nicht übernommen: %1</translation>
    </message>
    <message>
        <source>%1: the scanner took %2.</source>
        <translation>%1: Der Scanner hat %2 übernommen.</translation>
    </message>
    <message>
        <source>No scanner is open.</source>
        <translation>Kein Scanner ist geöffnet.</translation>
    </message>
    <message>
        <source>&amp;Resolution:</source>
        <translation>Auf&amp;lösung:</translation>
    </message>
    <message>
        <source>Dots per inch of the scan</source>
        <translation>Punkte pro Zoll beim Scannen</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>&amp;Mode:</source>
        <translation>&amp;Modus:</translation>
    </message>
    <message>
        <source>S&amp;ource:</source>
        <translation>&amp;Quelle:</translation>
    </message>
    <message>
        <source>Colour, gray or black and white</source>
        <translation>Farbe, Graustufen oder Schwarzweiß</translation>
    </message>
    <message>
        <source>The flatbed, or the document feeder for every sheet in it</source>
        <translation>Das Flachbett, oder der Dokumenteneinzug für jedes Blatt darin</translation>
    </message>
    <message>
        <source>Whole bed</source>
        <translation>Ganzes Flachbett</translation>
    </message>
    <message>
        <source>A4</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>Letter</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Eigene Größe</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>Paper</source>
        <translation>Papier</translation>
    </message>
    <message>
        <source>&amp;Paper:</source>
        <translation>&amp;Papier:</translation>
    </message>
    <message>
        <source>The part of the bed that is scanned</source>
        <translation>Der Teil des Flachbetts, der gescannt wird</translation>
    </message>
    <message>
        <source>&amp;Brightness:</source>
        <translation>&amp;Helligkeit:</translation>
    </message>
    <message>
        <source>Co&amp;ntrast:</source>
        <translation>&amp;Kontrast:</translation>
    </message>
    <message>
        <source>Starting the scanner…</source>
        <translation>Der Scanner startet …</translation>
    </message>
    <message>
        <source>Scanning page %1 …</source>
        <translation>Seite %1 wird gescannt …</translation>
    </message>
    <message>
        <source>1 page scanned.</source>
        <translation>1 Seite gescannt.</translation>
    </message>
    <message>
        <source>%1 pages scanned.</source>
        <translation>%1 Seiten gescannt.</translation>
    </message>
    <message>
        <source>The page scanned before is kept.</source>
        <translation>Die zuvor gescannte Seite bleibt erhalten.</translation>
    </message>
    <message>
        <source>The %1 pages scanned before are kept.</source>
        <translation>Die %1 zuvor gescannten Seiten bleiben erhalten.</translation>
    </message>
    <message>
        <source>Straighten pages</source>
        <translation>Seiten gerade ausrichten</translation>
    </message>
    <message>
        <source>Text document: black and white</source>
        <translation>Textdokument: schwarz-weiß</translation>
    </message>
    <message>
        <source>Turn every page scanned so that its lines of text are level</source>
        <translation>Jede gescannte Seite so drehen, dass ihre Textzeilen waagerecht liegen</translation>
    </message>
    <message>
        <source>Make every page scanned black and white, keeping text legible in shadows and on coloured paper</source>
        <translation>Jede gescannte Seite schwarz-weiß machen, wobei Text in Schatten und auf farbigem Papier lesbar bleibt</translation>
    </message>
</context>
<context>
    <name>orvandel::TWizardWindow</name>
    <message>
        <source>No page yet</source>
        <translation>Noch keine Seite</translation>
    </message>
    <message>
        <source>This file could not be added:</source>
        <translation>Diese Datei konnte nicht hinzugefügt werden:</translation>
    </message>
    <message>
        <source>These files could not be added:</source>
        <translation>Diese Dateien konnten nicht hinzugefügt werden:</translation>
    </message>
    <message>
        <source>is a folder, not a picture</source>
        <translation>ist ein Ordner, kein Bild</translation>
    </message>
    <message>
        <source>unknown format (the name has no extension)</source>
        <translation>unbekanntes Format (der Name hat keine Endung)</translation>
    </message>
    <message>
        <source>unknown format (no reader for &quot;%1&quot;)</source>
        <translation>unbekanntes Format (kein Leser für „%1“)</translation>
    </message>
    <message>
        <source>this program does not read %1 files</source>
        <translation>dieses Programm liest keine Dateien im Format %1</translation>
    </message>
    <message>
        <source>picture too large (%1 x %2 pixels; the limit is %3 pixels)</source>
        <translation>Bild zu groß (%1 x %2 Pixel; die Grenze liegt bei %3 Pixeln)</translation>
    </message>
    <message>
        <source>damaged data or not a %1 file</source>
        <translation>beschädigte Daten oder keine Datei im Format %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1, image %2: %3</source>
        <translation>%1, Bild %2: %3</translation>
    </message>
    <message>
        <source>Page %1: image %2 of %3</source>
        <translation>Seite %1: Bild %2 aus %3</translation>
    </message>
    <message>
        <source>Page %1: %2</source>
        <translation>Seite %1: %2</translation>
    </message>
    <message>
        <source>Page %1: scanned</source>
        <translation>Seite %1: gescannt</translation>
    </message>
    <message>
        <source>letter (8.5&quot;x11&quot;)</source>
        <translation>Letter (8,5&quot;x11&quot;)</translation>
    </message>
    <message>
        <source>Legal (8.5&quot;x14&quot;)</source>
        <translation>Legal (8,5&quot;x14&quot;)</translation>
    </message>
    <message>
        <source>ledger (17&quot;x11&quot;)</source>
        <translation>Ledger (17&quot;x11&quot;)</translation>
    </message>
    <message>
        <source>11&quot;x17&quot;</source>
        <translation>11&quot;x17&quot;</translation>
    </message>
    <message>
        <source>Automatic (smallest)</source>
        <translation>Automatisch (kleinste Datei)</translation>
    </message>
    <message>
        <source>RLE</source>
        <translation>RLE</translation>
    </message>
    <message>
        <source>G3Fax</source>
        <translation>G3-Fax</translation>
    </message>
    <message>
        <source>G4Fax</source>
        <translation>G4-Fax</translation>
    </message>
    <message>
        <source>Jpeg</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Ordner...</translation>
    </message>
    <message>
        <source>Open document</source>
        <translation>Dokument öffnen</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Adobe PDF</source>
        <translation>Adobe PDF</translation>
    </message>
    <message>
        <source>Make a PDF document</source>
        <translation>Ein PDF-Dokument erstellen</translation>
    </message>
    <message>
        <source>PostScript</source>
        <translation>PostScript</translation>
    </message>
    <message>
        <source>Make a PostScript document</source>
        <translation>Ein PostScript-Dokument erstellen</translation>
    </message>
    <message>
        <source>Choose the folder of the new document</source>
        <translation>Den Ordner des neuen Dokuments wählen</translation>
    </message>
    <message>
        <source>New page from file</source>
        <translation>Neue Seite aus Datei</translation>
    </message>
    <message>
        <source>Add pictures from files as new pages</source>
        <translation>Bilder aus Dateien als neue Seiten hinzufügen</translation>
    </message>
    <message>
        <source>New page from scanner</source>
        <translation>Neue Seite vom Scanner</translation>
    </message>
    <message>
        <source>Scan a picture as a new page</source>
        <translation>Ein Bild als neue Seite scannen</translation>
    </message>
    <message>
        <source>Open the finished document</source>
        <translation>Das fertige Dokument öffnen</translation>
    </message>
    <message>
        <source>Show the folder that holds the finished document</source>
        <translation>Den Ordner mit dem fertigen Dokument zeigen</translation>
    </message>
    <message>
        <source>Go to the next step</source>
        <translation>Zum nächsten Schritt</translation>
    </message>
    <message>
        <source>Quit the program</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>Open the help page</source>
        <translation>Die Hilfeseite öffnen</translation>
    </message>
    <message>
        <source>Please select the output format</source>
        <translation>Bitte wählen Sie das Ausgabeformat</translation>
    </message>
    <message>
        <source>Every picture you add becomes one page of the document.</source>
        <translation>Jedes Bild, das Sie hinzufügen, wird eine Seite des Dokuments.</translation>
    </message>
    <message>
        <source>Output location, paper size and compression</source>
        <translation>Speicherort, Papierformat und Komprimierung</translation>
    </message>
    <message>
        <source>Choose where the document goes, the paper its pages fit and how the pictures are stored</source>
        <translation>Wählen Sie, wohin das Dokument kommt, auf welches Papier die Seiten passen und wie die Bilder gespeichert werden</translation>
    </message>
    <message>
        <source>Output location</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>The file the document is written to</source>
        <translation>Die Datei, in die das Dokument geschrieben wird</translation>
    </message>
    <message>
        <source>Paper size</source>
        <translation>Papierformat</translation>
    </message>
    <message>
        <source>Every page fits this paper</source>
        <translation>Alle Seiten passen darauf</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Komprimierung</translation>
    </message>
    <message>
        <source>How the pictures are stored</source>
        <translation>So werden Bilder gespeichert</translation>
    </message>
    <message>
        <source>Searchable text (OCR)</source>
        <translation>Durchsuchbarer Text (OCR)</translation>
    </message>
    <message>
        <source>Recognise the text of every page so that the document can be searched</source>
        <translation>Den Text jeder Seite erkennen, damit das Dokument durchsucht werden kann</translation>
    </message>
    <message>
        <source>Text languages</source>
        <translation>Sprachen des Textes</translation>
    </message>
    <message>
        <source>The languages the text is written in</source>
        <translation>Die Sprachen, in denen der Text geschrieben ist</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Your document is complete and saved in the folder you chose.</source>
        <translation>Ihr Dokument ist vollständig und im gewählten Ordner gespeichert.</translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Bitte wählen Sie einen Ordner</translation>
    </message>
    <message>
        <source>Are you sure you want to exit %1?</source>
        <translation>Möchten Sie %1 wirklich beenden?</translation>
    </message>
    <message>
        <source>1 page</source>
        <translation>1 Seite</translation>
    </message>
    <message>
        <source>%1 pages</source>
        <translation>%1 Seiten</translation>
    </message>
    <message>
        <source>Saved as %1 (%2)</source>
        <translation>Gespeichert als %1 (%2)</translation>
    </message>
    <message>
        <source>The document could not be saved.</source>
        <translation>Das Dokument konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Selected page</source>
        <translation>Ausgewählte Seite</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>Every page of the document in order; select pages to move, turn or delete them</source>
        <translation>Alle Seiten des Dokuments in ihrer Reihenfolge; wählen Sie Seiten aus, um sie zu verschieben, zu drehen oder zu löschen</translation>
    </message>
    <message>
        <source>Turn left</source>
        <translation>Nach links drehen</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter left</source>
        <translation>Die ausgewählten Seiten um eine Vierteldrehung nach links drehen</translation>
    </message>
    <message>
        <source>Turn right</source>
        <translation>Nach rechts drehen</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter right</source>
        <translation>Die ausgewählten Seiten um eine Vierteldrehung nach rechts drehen</translation>
    </message>
    <message>
        <source>Turn upside down</source>
        <translation>Auf den Kopf drehen</translation>
    </message>
    <message>
        <source>Turn the selected pages half round</source>
        <translation>Die ausgewählten Seiten um eine halbe Drehung drehen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Remove the selected pages from the document</source>
        <translation>Die ausgewählten Seiten aus dem Dokument nehmen</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Undo the last change to the pages</source>
        <translation>Die letzte Änderung an den Seiten zurücknehmen</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Redo the change undone last</source>
        <translation>Die zuletzt zurückgenommene Änderung wiederholen</translation>
    </message>
    <message>
        <source>Interleave</source>
        <translation>Verschränken</translation>
    </message>
    <message>
        <source>Fronts first, then backs last to first: make front 1, back 1, front 2, ...</source>
        <translation>Erst die Vorderseiten, dann die Rückseiten von der letzten an: Vorderseite 1, Rückseite 1, Vorderseite 2, … daraus machen</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>Umkehren</translation>
    </message>
    <message>
        <source>Put the pages in reverse order</source>
        <translation>Die Seiten in umgekehrte Reihenfolge bringen</translation>
    </message>
    <message>
        <source>A document was not finished when %1 last ended:
%2
Pages kept: %3

OK opens it on step 3 to be finished; Cancel discards it.</source>
        <translation>Ein Dokument wurde nicht fertiggestellt, als %1 zuletzt beendet wurde:
%2
Aufbewahrte Seiten: %3

OK öffnet es in Schritt 3 zum Fertigstellen; Abbrechen verwirft es.</translation>
    </message>
    <message>
        <source>A document was not finished when %1 last ended:
%2
It was kept by an earlier version of %1 and cannot be finished by this one; its kept pages were discarded.</source>
        <translation>Ein Dokument wurde nicht fertiggestellt, als %1 zuletzt beendet wurde:
%2
Es wurde von einer früheren Version von %1 aufbewahrt und kann von dieser nicht fertiggestellt werden; seine aufbewahrten Seiten wurden verworfen.</translation>
    </message>
    <message>
        <source>straightened by %1 degrees</source>
        <translation>um %1 Grad gerade ausgerichtet</translation>
    </message>
    <message>
        <source>already straight</source>
        <translation>bereits gerade</translation>
    </message>
    <message>
        <source>not straightened: no clear text lines</source>
        <translation>nicht ausgerichtet: keine deutlichen Textzeilen</translation>
    </message>
    <message>
        <source>not straightened: not enough memory</source>
        <translation>nicht ausgerichtet: nicht genug Speicher</translation>
    </message>
    <message>
        <source>black and white by a local threshold</source>
        <translation>schwarz-weiß mit örtlicher Schwelle</translation>
    </message>
    <message>
        <source>kept in gray or colour: not enough memory</source>
        <translation>in Grau oder Farbe belassen: nicht genug Speicher</translation>
    </message>
    <message>
        <source>; </source>
        <translation>; </translation>
    </message>
    <message>
        <source>Straighten pages</source>
        <translation>Seiten gerade ausrichten</translation>
    </message>
    <message>
        <source>Text document: black and white</source>
        <translation>Textdokument: schwarz-weiß</translation>
    </message>
    <message>
        <source>Delete blank pages</source>
        <translation>Leere Seiten löschen</translation>
    </message>
    <message>
        <source>Turn every page added so that its lines of text are level</source>
        <translation>Jede hinzugefügte Seite so drehen, dass ihre Textzeilen waagerecht liegen</translation>
    </message>
    <message>
        <source>Make every page added black and white, keeping text legible in shadows and on coloured paper</source>
        <translation>Jede hinzugefügte Seite schwarz-weiß machen, wobei Text in Schatten und auf farbigem Papier lesbar bleibt</translation>
    </message>
    <message>
        <source>Remove every page marked blank in the strip</source>
        <translation>Alle in der Leiste als leer markierten Seiten entfernen</translation>
    </message>
    <message>
        <source>Last page added</source>
        <translation>Zuletzt hinzugefügte Seite</translation>
    </message>
</context>
</TS>
