#pragma once

#include "records/BrokerData.h"
#include "reports/ReportData.h"

#include <QImage>
#include <QString>

// Everything a report takes besides its rows: the options, the agency it is made for,
// its logo and the photos of its properties.
struct TReportContext {
    TReportOptions Options;
    TBrokerData Broker;
    QString LogoFile; // the agency logo as downloaded; missing: the agency's name instead
    TPhotoList Photos;
    QString Title = QStringLiteral("Reporte de propiedades");
};

// The program's pictures for reports, drawn from its own resources.
QImage SystemLogoImage();
QImage NoPhotoReportImage();
// The agency logo of the context when the logo option is on and the file loads.
QImage AgencyLogoImage(const TReportContext& context);
// The index-th existing photo file of a property, shrunk into box keeping its
// proportions; a null image when there is none (the caller shows the no-photo picture).
QImage ReportPhoto(const TReportContext& context, qint64 code, int index, QSize box);
// The texts of the page header: "address | telephone" and "e-mail | web site".
QString AgencyLine1(const TBrokerData& broker);
QString AgencyLine2(const TBrokerData& broker);
// The extra details of a property as name and value, values shortened to 50 characters.
QList<QPair<QString, QString>> ExtraDetailTexts(qint64 propertyCode);

// The bytes of a text in Windows-1252; characters outside it become "?". For RTF every
// 8-bit character is written as \'xx and those outside the code page as \uN?.
QByteArray ToWindows1252(const QString& text, bool rtfUnicode = false);
