// The report dialog as a user meets it from the property list and the card: the option
// rules, the limits of each destination, the preview, the e-mail that reaches the
// service and the web report with its QR code.
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "reports/ReportPrint.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "ui/properties/FilterPanel.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"
#include "ui/reports/TfrmReportPreview.h"
#include "ui/reports/TfrmReports.h"
#include "ui/widgets/FileDialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Catches the browser the program opens.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the handler, in the order received; the mail test clears it before
    // sending and then expects exactly one entry.
    QList<QUrl> opened;
public Q_SLOTS:
    // The slot is named by the string "Open" in QDesktopServices::setUrlHandler, so its name and
    // its QUrl parameter must stay as they are, or the http handler stops reaching it.
    void Open(const QUrl& url) { opened << url; }
};

// One program is installed and started in initTestCase and shared by every test, so each test
// first calls ShowCodes to put its own rows in the list instead of relying on what an earlier test
// left.
class TestReportWindows : public QObject {
    Q_OBJECT

private:
    // The fixture is reset in cleanupTestCase only after its fatal-call record has been copied
    // out.
    std::unique_ptr<ProgramFixture> program;
    TfrmMain* window = nullptr;
    TPropertyList* list = nullptr;
    // The codes of the default filter's result, in list order, without those for which IsLocalCode
    // holds; ShowCodes and the card test take their prefix from here.
    QStringList allCodes;
    // Must live as long as the http handler is registered; cleanupTestCase unregisters it before
    // the object goes away.
    UrlCatcher urls;

    // Copies the first n codes of the full list, as another program would, and shows them.
    void ShowCodes(int n)
    {
        // The clipboard gets the fixed prefix followed by the first n codes joined by commas, so n
        // = 3 gives the prefix and three codes separated by two commas; mid(0, n) returns fewer
        // codes when the list is shorter, and then the count check below fails.
        QApplication::clipboard()->setText(u"Korvel_Prop_Codes:"_s + allCodes.mid(0, n).join(u','));
        auto* paste = window->Properties()->FilterPanel->findChild<QPushButton*>(u"btnFilterClipboard"_s);
        QVERIFY(paste);
        // Waits until the paste button is both enabled and shown, because a click on a disabled or
        // hidden button is ignored and the list would keep its old rows.
        QTRY_VERIFY(paste->isEnabled() && paste->isVisible());
        QTest::mouseClick(paste, Qt::LeftButton);
        // The row count proves the pasted codes, and only they, became the shown result.
        QTRY_COMPARE(list->ResultSet()->RecordCount(), n);
    }

    // Opens the report dialog from the list and lets act use it; the dialog is closed
    // afterwards when act left it open.
    void WithDialog(const std::function<void(TfrmReports*)>& act, QPushButton* opener = nullptr)
    {
        // The handler is registered before the click that opens the dialog, so it is in place when
        // the dialog appears.
        DialogDriver driver;
        bool acted = false;
        driver.On("TfrmReports", [&](QWidget* w) {
            auto* dialog = static_cast<TfrmReports*>(w);
            act(dialog);
            acted = true;
            // A destination that finishes its work can close the dialog itself, as the mail test
            // waits for; reject is only called when act left it showing.
            if (dialog->isVisible())
                dialog->reject();
        });
        // Without an opener the list's report button is used; the card test passes the card's own
        // report button to open the same dialog from there.
        QTest::mouseClick(opener ? opener : list->btnPropListReport, Qt::LeftButton);
        // Waits because the handler may run only after mouseClick has returned; a dialog that
        // never opens fails the test here.
        QTRY_VERIFY(acted);
    }

    // On the box and its caption, where a person clicks (a box is as wide as the dialog).
    static void Click(QAbstractButton* button)
    {
        const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        // Buttons that are neither check boxes nor radio buttons get a null point, which QTest
        // treats as the widget's centre.
        QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(8, button->height() / 2) : QPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered before the program starts, so any http URL the program opens lands in
        // urls.opened instead of launching a browser.
        QDesktopServices::setUrlHandler(u"http"_s, &urls, "Open");
        program = std::make_unique<ProgramFixture>();
        QVERIFY2(program->Install(), qPrintable(program->Error()));
        ProgramOptions options;
        options.screen = QSize(1920, 1080);
        window = program->Start(options);
        QVERIFY2(window, qPrintable(program->Error()));
        // Opens the properties section; the list and its filter panel are reached through it
        // afterwards.
        QTest::mouseClick(window->btnFLProps, Qt::LeftButton);
        list = window->Properties()->PropertyList;
        // The default filter: every listing the agency may see.
        auto* apply = window->Properties()->FilterPanel->findChild<QPushButton*>(u"btnFilterApply"_s);
        QVERIFY(apply);
        QTRY_VERIFY(apply->isVisible());
        QTest::mouseClick(apply, Qt::LeftButton);
        // The limits test shows up to 201 codes, so the default result must be larger than that
        // before local codes are left out.
        QTRY_VERIFY(list->ResultSet() && list->ResultSet()->RecordCount() > 201);
        for (const qint64 code : list->ListCodes())
            if (!IsLocalCode(code))
                allCodes << QString::number(code);
        QVERIFY(list->btnPropListReport->isVisible());
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(u"http"_s);
        // Copied before reset, because reset destroys the fixture that holds the record of fatal
        // calls.
        const auto calls = program->Fatal().calls;
        program.reset();
        // The message is only formatted when there is at least one call, so front() is never
        // reached on an empty list.
        QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
    }

    void optionRules()
    {
        ShowCodes(3);
        WithDialog([](TfrmReports* d) {
            // A fresh dialog starts on the list layout with all three brief boxes unchecked and
            // disabled.
            QVERIFY(d->radioList->isChecked());
            for (QCheckBox* c : {d->chkBriefFull, d->chkBriefDesc, d->chkBriefPhotos}) {
                QVERIFY(!c->isEnabled());
                QVERIFY(!c->isChecked());
            }
            Click(d->radioBrief);
            // Choosing the brief layout turns photos on and enables the other brief boxes.
            QVERIFY(d->chkBriefPhotos->isChecked() && d->chkBriefFull->isEnabled());
            Click(d->chkBriefDesc);
            Click(d->chkBriefFull);
            // Full card and description exclude each other: checking full clears the description
            // box that was checked just before.
            QVERIFY(d->chkBriefFull->isChecked() && !d->chkBriefDesc->isChecked() && d->chkBriefPhotos->isChecked());
            // The full card keeps its photos.
            Click(d->chkBriefPhotos);
            QVERIFY(d->chkBriefPhotos->isChecked());
            Click(d->chkBriefDesc);
            // Checking description in turn clears full, after which photos can be cleared.
            QVERIFY(!d->chkBriefFull->isChecked());
            Click(d->chkBriefPhotos);
            QVERIFY(!d->chkBriefPhotos->isChecked());
            Click(d->chkBrokerData);
            // t is 1 for the brief layout and o2 is 1 while the description box is checked; the
            // string below shows t and o2 falling to 0 once the list layout is chosen.
            QCOMPARE(ReportParameterString(d->Options()), u"t=1&o1=0&o2=1&o3=0&o4=1&o5=0"_s);
            Click(d->radioList);
            // Returning to the list layout clears all three brief boxes.
            QVERIFY(!d->chkBriefFull->isChecked() && !d->chkBriefDesc->isChecked() && !d->chkBriefPhotos->isChecked());
            QCOMPARE(ReportParameterString(d->Options()), u"t=0&o1=0&o2=0&o3=0&o4=1&o5=0"_s);
        });
    }

    void limits_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cardWithPhotos");
        QTest::addColumn<QString>("destination");
        // The expected figure in the refusal message; the rows show list reports to printer, RTF
        // and PDF refused only above 200 rows, while cards with photos, e-mail and web are refused
        // above 50.
        QTest::addColumn<int>("refusedAt"); // 0: the report is made
        QTest::newRow("51 list printer") << 51 << false << u"btnPrinter"_s << 0;
        QTest::newRow("51 list RTF file") << 51 << false << u"btnFile"_s << 0;
        QTest::newRow("51 list PDF") << 51 << false << u"btnPdf"_s << 0;
        QTest::newRow("51 cards with photos printer") << 51 << true << u"btnPrinter"_s << 50;
        QTest::newRow("51 cards with photos RTF file") << 51 << true << u"btnFile"_s << 50;
        QTest::newRow("51 e-mail") << 51 << false << u"btnMail"_s << 50;
        QTest::newRow("51 web") << 51 << false << u"btnWeb"_s << 50;
        QTest::newRow("201 list printer") << 201 << false << u"btnPrinter"_s << 200;
        QTest::newRow("201 list RTF file") << 201 << false << u"btnFile"_s << 200;
        QTest::newRow("201 list PDF") << 201 << false << u"btnPdf"_s << 200;
        QTest::newRow("201 e-mail") << 201 << false << u"btnMail"_s << 50;
        QTest::newRow("201 web") << 201 << false << u"btnWeb"_s << 50;
    }

    void limits()
    {
        QFETCH(int, rows);
        QFETCH(bool, cardWithPhotos);
        QFETCH(QString, destination);
        QFETCH(int, refusedAt);
        ShowCodes(rows);
        ScriptedAnswerer answers;
        // The file name carries the row count and the button name, so each data row writes its own
        // file; it is removed first so a file left from an earlier run cannot pass the size check.
        const QString file = program->Root().Path() + u"reporte-"_s + QString::number(rows) + destination;
        QFile::remove(file);
        int previewPages = 0;
        DialogDriver previews;
        previews.On("TfrmReportPreview", [&](QWidget* w) {
            auto* preview = static_cast<TfrmReportPreview*>(w);
            // The page count is the last space-separated word of the page label, so a label ending
            // in " 3" gives 3; the preview is closed at once.
            previewPages = preview->lblPage->text().section(u' ', -1).toInt();
            preview->reject();
        });
        WithDialog([&](TfrmReports* d) {
            if (cardWithPhotos)
                Click(d->radioBrief);
            // The file answer is set just before the destination button and forgotten just after,
            // so it cannot answer a file dialog in a later test.
            SetNextFileAnswer({file});
            Click(d->findChild<QPushButton*>(destination));
            ForgetNextFileAnswer();
        });
        const QString limitMessage = TfrmReports::LimitMessage(refusedAt);
        bool refused = false;
        // Any of the shown messages may be the limit message; the refused flag must be false when
        // refusedAt is 0.
        for (const auto& shown : answers.shown)
            refused = refused || shown.text == limitMessage;
        QCOMPARE(refused, refusedAt > 0);
        if (refusedAt > 0) {
            // A refused report writes no file and never opens a preview.
            QVERIFY(!QFile::exists(file));
            QCOMPARE(previewPages, 0);
        } else if (destination == u"btnPrinter"_s) {
            // Printer output goes through the preview; 51 list rows must fill at least two pages.
            QVERIFY(previewPages >= 2);
        } else {
            // Files made by the other destinations must be larger than 10000 bytes.
            QVERIFY2(QFileInfo(file).size() > 10000, qPrintable(file));
        }
    }

    void aFailedRtfFileSaysWhyAndKeepsTheDialog()
    {
        ShowCodes(3);
        ScriptedAnswerer answers;
        bool stillOpen = false;
        WithDialog([&](TfrmReports* d) {
            SaveShot(d, u"report-dialog"_s);
            // The path lies in a subfolder under the fixture's root, and the test expects the save
            // there to fail with an error that names RTF.
            SetNextFileAnswer({program->Root().Path() + u"falta/reporte.rtf"_s});
            Click(d->btnFile);
            // Read inside act, before WithDialog would reject the dialog.
            stillOpen = d->isVisible();
        });
        QVERIFY(stillOpen);
        // Exactly one message, and it is an error, not a success notice followed by an error.
        QCOMPARE(int(answers.shown.size()), 1);
        QCOMPARE(answers.shown.front().kind, TMessageKind::Error);
        QVERIFY2(answers.shown.front().text.contains(u"RTF"_s), qPrintable(answers.shown.front().text));
    }

    void exportButtonWritesTheWholeList()
    {
        ShowCodes(60);
        QVERIFY(list->btnPropListExport->isVisible());
        for (const QString& name : {u"lista.xlsx"_s, u"lista.xls"_s}) {
            // A fresh answerer for each format, so the count of shown messages starts at zero both
            // times.
            ScriptedAnswerer answers;
            const QString file = program->Root().Path() + name;
            SetNextFileAnswer({file});
            QTest::mouseClick(list->btnPropListExport, Qt::LeftButton);
            QTRY_COMPARE(int(answers.shown.size()), 1);
            QCOMPARE(answers.shown.front().text, u"Los datos se exportaron correctamente."_s);
            // Each export must write more than 2000 bytes for the 60 shown rows.
            QVERIFY2(QFileInfo(file).size() > 2000, qPrintable(file));
        }
        // The list keeps its page.
        QCOMPARE(list->CurrentPage(), 1);
    }

    void mailReportReachesTheService()
    {
        ShowCodes(3);
        const QDir outbox(program->Service().DataFolder() + u"/outbox"_s);
        // Counted before sending, so the check below expects one more file no matter how many
        // earlier mails are in the outbox.
        const int before = outbox.entryList(QDir::Files).size();
        urls.opened.clear();
        WithDialog([&](TfrmReports* d) {
            Click(d->btnMail);
            QVERIFY(d->layoutSend->isVisible());
            // Clicking the mail button moves focus to the address field, which is why Type needs
            // no click before it.
            QCOMPARE(QApplication::focusWidget(), d->edtMailTo);
            // A wrong address stays as typed and is called wrong.
            ProgramFixture::Type(u"x@"_s);
            Click(d->btnCheck);
            QCOMPARE(d->lblMsg->text(), u"El e-mail ingresado no es válido."_s);
            QCOMPARE(d->edtMailTo->text(), u"x@"_s);
            SaveShot(d, u"report-email"_s);
            // The check click took focus away, and End puts the caret after the kept "x@" so the
            // typed domain completes the address.
            d->edtMailTo->setFocus();
            ProgramFixture::Key(Qt::Key_End);
            ProgramFixture::Type(u"example.com"_s);
            Click(d->btnCheck);
            // A valid address sends the report and closes the dialog.
            QTRY_VERIFY(!d->isVisible());
        });
        QTRY_COMPARE(outbox.entryList(QDir::Files).size(), before + 1);
        // Sorted by time, newest first, so the first entry is the mail just sent.
        QStringList mails = outbox.entryList(QDir::Files, QDir::Time);
        QFile mail(outbox.filePath(mails.first()));
        QVERIFY(mail.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(mail.readAll());
        QVERIFY2(text.contains(u"To: x@example.com"_s), qPrintable(text));
        QVERIFY(text.contains(u"Subject: Reporte de propiedades de Vodadez Korvel"_s));
        // Every one of the three shown codes appears in the mail in the form FormatCode gives it.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(text.contains(FormatCode(allCodes.at(i).toLongLong())), qPrintable(text));
        // Exactly one http URL was opened by the program during the send, caught by the handler
        // instead of a browser.
        QCOMPARE(urls.opened.size(), 1);
    }

    void webReportAnswersAndItsQrDecodes()
    {
        ShowCodes(3);
        QString url;
        QString picture = program->Root().Path() + u"qr.png"_s;
        WithDialog([&](TfrmReports* d) {
            Click(d->btnWeb);
            // The URL field is filled only after the report is made, so the test waits for it.
            QTRY_VERIFY(!d->edtURL->text().isEmpty());
            url = d->edtURL->text();
            QVERIFY(!d->imgQR->pixmap().isNull());
            SaveShot(d, u"report-web"_s);
            // The QR picture is saved to a file so an outside decoder can read it after the dialog
            // is gone.
            QVERIFY(d->imgQR->pixmap().save(picture));
            Click(d->btnCopyURL);
            QCOMPARE(QApplication::clipboard()->text(), url);
        });
        // The report is served by the local service started with the fixture.
        QVERIFY(url.startsWith(u"http://127.0.0.1:"_s));
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(QUrl(url))));
        // Waits up to ten seconds for the HTTP answer before checking its status.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QProcess zbar;
        zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, picture});
        // waitForFinished returns false when zbarimg cannot start or takes longer than 20 seconds.
        QVERIFY2(zbar.waitForFinished(20000), "zbarimg (Debian zbar-tools) is missing");
        // The decoded QR text, trimmed of its line end, must equal the URL shown in the dialog.
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
    }

    void previewOfEachLayout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void previewOfEachLayout()
    {
        QFETCH(QSize, size);
        // The screen override and window size apply to the previews this test opens; the end
        // restores the 1920 x 1080 screen used since initTestCase.
        SetScreenSizeOverride(size);
        window->resize(size);
        ShowCodes(12);
        // An empty box means the list layout, "-" means the brief layout with no further box, and
        // a longer name is a brief box clicked after choosing brief.
        const struct {
            const char* name;
            QString box;
        } layouts[] = {{"lista", {}},
                       {"ficha-completa", u"chkBriefFull"_s},
                       {"ficha-descripcion", u"chkBriefDesc"_s},
                       {"ficha-cuatro", u"-"_s}};
        for (const auto& layout : layouts) {
            DialogDriver previews;
            int pages = 0;
            previews.On("TfrmReportPreview", [&](QWidget* w) {
                auto* preview = static_cast<TfrmReportPreview*>(w);
                // A short wait lets the preview finish laying out before its page label is read
                // and its picture saved.
                QTest::qWait(50);
                pages = preview->lblPage->text().section(u' ', -1).toInt();
                SaveShot(
                    preview,
                    u"report-%1-%2x%3"_s.arg(QString::fromLatin1(layout.name)).arg(size.width()).arg(size.height()));
                preview->reject();
            });
            WithDialog([&](TfrmReports* d) {
                // Broker data is clicked for every layout, together with the brief choice and its
                // box when the layout has them.
                Click(d->chkBrokerData);
                if (!layout.box.isEmpty())
                    Click(d->radioBrief);
                if (layout.box.size() > 1)
                    Click(d->findChild<QCheckBox*>(layout.box));
                Click(d->btnPrinter);
            });
            // Each layout's preview must report at least one page.
            QVERIFY2(pages > 0, layout.name);
        }
        SetScreenSizeOverride(QSize(1920, 1080));
    }

    void cardReportStartsAsAFullCard()
    {
        ShowCodes(3);
        // Brings row 1 into view before its rectangle is taken, so the click lands on a shown row.
        list->ShowRecord(1);
        const QRect rect = list->lstboxResult->visualItemRect(list->lstboxResult->item(1));
        QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY(window->Properties()->PropertyCard->isVisible());
        QTRY_VERIFY(window->Properties()->PropertyCard->btnPropReport->isVisible());
        WithDialog(
            [](TfrmReports* d) {
                QVERIFY(d->radioBrief->isChecked());
                QVERIFY(d->chkBriefFull->isChecked());
                QVERIFY(d->chkBriefPhotos->isChecked());
                // The rows label starts with "1 ": a report opened from the card covers just that
                // property.
                QVERIFY(d->lblRows->text().startsWith(u"1 "_s));
            },
            window->Properties()->PropertyCard->btnPropReport);
        // Closing the dialog leaves the card on the property it was opened for, the second of the
        // shown codes.
        QCOMPARE(window->Properties()->PropertyCard->PropertyCode(), allCodes.at(1).toLongLong());
    }
};

QTEST_MAIN(TestReportWindows)
#include "test_ReportWindows.moc"
