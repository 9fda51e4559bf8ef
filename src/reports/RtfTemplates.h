/*
 * Fixed RTF fragments that are joined to build report files: a page header and footer, the rows of
 * a property card, the rows of the list layout, and an agency row. Most pieces are one or more
 * complete table rows (\trowd … \row) whose \cellx values are right cell edges in twips, out of a
 * total width of 10206 or 10207. Fields written as %Name% are placeholders that ExpandTemplate
 * fills. kHeadingStart and kHeadingEnd are the one pair that only forms a valid row when joined,
 * with the heading text placed between them.
 */
#pragma once

// The fixed RTF pieces of the reports, each expanded by ExpandTemplate. They are kept
// exactly as word processors have long read them; only their placeholders change.

#include <QString>

namespace RtfTemplates {
using namespace Qt::StringLiterals;

// The header group repeats on every page. Its first row is at least 995 twips high, because a
// positive \trrh is a minimum. It splits into a 7655-twip left cell and a right-aligned cell from
// 7655 to 10206. Whatever replaces %ListHeader% also lands inside the header group, so it prints
// on every page too.
inline const QString kPageHeader =
    uR"rtf({\header\trowd \trrh995 \clvertalt\cltxlrtb \cellx7655\clvertalt\cltxlrtb \cellx10206\pard\plain \nowidctlpar\widctlpar\intbl\adjustright \fs20\cgrid {\b\fs28%HeaderLogo%\cell}\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {%SysLogo%\cell}\pard \nowidctlpar\widctlpar\intbl\adjustright {\row}\trowd \trrh711 \clvertalt\cltxlrtb \cellx7655\clvertalt\cltxlrtb\cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\par %HeaderLine1%\par %HeaderLine2%\cell}\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\b %SysName%\par}{Reporte de propiedades\par %Date%\cell}\pard {\row}%ListHeader%})rtf"_s;
// The page number and total are RTF PAGE and NUMPAGES fields, which the reading word processor
// computes, so ExpandTemplate never supplies them. The negative \trrh-280 makes the row exactly
// 280 twips. The 10-twip top border draws the rule above the footer.
inline const QString kPageFooter =
    uR"rtf({\footer \trowd \trrh-280\trkeep\trbrdrt\brdrs\brdrw10 \clvertalt\clbrdrt\brdrs\brdrw10 \cltxlrtb \cellx8646\clvertalt\clbrdrt\brdrs\brdrw10 \cltxlrtb \cellx10206\pard\plain \nowidctlpar\widctlpar\intbl\adjustright \cgrid {\fs4  \par }{\fs16 %ListRef%}{\fs20 \cell }\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs2  \par }{\fs20 P\'e1gina }{\field{\*\fldinst {\cs17\fs20  PAGE }}}{\cs17\fs20  de }{\field\flddirty{\*\fldinst {\cs17\fs20  NUMPAGES }}}{\fs20 \cell }\pard {\fs20 \row }\pard \cgrid {\fs2 \par }})rtf"_s;
// Starts a new page, then writes an empty 10-point paragraph (\fs20 is 20 half-points).
inline const QString kPageBreak = uR"rtf(\pard {\page \fs20\par })rtf"_s;
inline const QString kCardBodyStart = uR"rtf(\pard {\fs20\par })rtf"_s;
// The card's title row is split at 5103, half of 10206. It has a 30-twip top border and a 15-twip
// bottom border, and \trkeep stops a page break from splitting the row.
inline const QString kBlockRow1 =
    uR"rtf(\trowd \trrh-320\trkeep \clvertalt\clbrdrt\brdrs\brdrw30 \clbrdrb\brdrs\brdrw15 \cltxlrtb \cellx5103\clvertalt\clbrdrt\brdrs\brdrw30 \clbrdrb\brdrs\brdrw15 \cltxlrtb \cellx10206\pard\plain \nowidctlpar\widctlpar\intbl\adjustright\fs16\cgrid {\fs6  \par}{\b\fs16 (%PropCodigo%) %Edif_Nombre% - %Situ_Nombre% %PropPlazo%\cell}\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs6  \par}{\b\fs16 %LocZon%\cell}\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 \row})rtf"_s;
inline const QString kBlockRow2 =
    uR"rtf(\trowd \trrh-80\trkeep \clvertalt\cltxlrtb \cellx10206\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\b\fs16 \cell }\pard {\fs16 \row})rtf"_s;
// Labels are plain and values bold (\b). The price cell, from 8789 to 10206, is right-aligned.
inline const QString kBlockRow3 =
    uR"rtf(\trowd \trrh-280 \clvertalt\cltxlrtb \cellx1134\clvertalt\cltxlrtb \cellx8080\clvertalt\cltxlrtb \cellx8789\clvertalt\cltxlrtb \cellx10206\pard\nowidctlpar\widctlpar\intbl\adjustright {\fs16 Domicilio\cell}{\b\fs16 %PropAddr%\cell}{\fs16 Precio\cell}\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\b\fs16 %PropPrecio%\cell}\pard {\fs16 \row})rtf"_s;
// Ten cells. The narrow count columns are only 454 to 652 twips wide, for example 2296 − 1842 =
// 454. The last cell appends a superscript 2 after the land area.
inline const QString kBlockRow4 =
    uR"rtf(\trowd \trrh-280 \clvertalt\cltxlrtb \cellx1134\clvertalt\cltxlrtb \cellx1842\clvertalt\cltxlrtb \cellx2296\clvertalt\cltxlrtb \cellx2863\clvertalt\cltxlrtb \cellx3317\clvertalt\cltxlrtb \cellx3969\clvertalt\cltxlrtb \cellx4536\clvertalt\cltxlrtb\cellx8080\clvertalt\cltxlrtb \cellx8789\clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 %OptsLbl%\cell %PlantasLbl%\cell}{\b\fs16 %PropPlantas%\cell}{\fs16 %DormAmbLbl%\cell}{\b\fs16 %DormAmb%\cell}{\fs16 %BanosLbl%\cell}{\b\fs16 %PropBanos%\cell %PropOpts%\cell}{\fs16 Terreno\cell}\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\b\fs16 %Prop_SupTno% m}{\b\fs16\super 2}{\b\fs16 \cell}\pard {\fs16 \row})rtf"_s;
inline const QString kBlockRow5 =
    uR"rtf(\trowd \trrh-280 \clvertalt\cltxlrtb \cellx1134\clvertalt\cltxlrtb \cellx8080\clvertalt\cltxlrtb \cellx8789\clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 %InmoLbl%\cell}{\b\fs16 %InmoNombre%\cell}{\fs16 %SupCubLbl%\cell}\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\b\fs16 %PropSupCub%}{\b\fs16 \cell}\pard {\fs16 \row})rtf"_s;
// The description heading row has a bottom border under the heading.
inline const QString kBlockRow6 =
    uR"rtf(\trowd \trrh-280\trkeep \clvertalt\clbrdrb\brdrs\brdrw10 \cltxlrtb \cellx10206\pard\plain \nowidctlpar\widctlpar\intbl\adjustright \cgrid {\fs6  \par }{\b\fs16 Descripci\'f3n\cell }\pard {\fs16 \row })rtf"_s;
inline const QString kBlockRow7 =
    uR"rtf(\trowd \trrh-66\trkeep \clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs6 \cell }\pard {\fs16 \row })rtf"_s;
// %DescHeight% becomes the \trrh value itself, so its sign decides the rule: negative gives an
// exact height, positive a minimum, and 0 an automatic height.
inline const QString kDescRow =
    uR"rtf(\trowd \trrh%DescHeight%\trkeep \clvertalt\cltxlrtb \cellx10206\pard \qj\nowidctlpar\widctlpar\intbl\adjustright {\fs16 %PropDesc%\cell }\pard {\fs16 \row})rtf"_s;
// Same as kDescRow, except that the text stops at 7938 so the photo fits in a right-aligned
// 2268-twip cell.
inline const QString kDescBesidePhoto =
    uR"rtf(\trowd \trrh%DescHeight%\trkeep \clvertalt\cltxlrtb \cellx7938\clvertalt\cltxlrtb \cellx10206\pard\plain \qj\nowidctlpar\widctlpar\intbl\adjustright \cgrid {\fs16 %PropDesc%\cell }\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs16 %PropFoto10%\cell }\pard {\fs16 \row })rtf"_s;
inline const QString kSpacerRow =
    uR"rtf(\trowd \trrh-100\trkeep \clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 \cell }\pard {\fs16 \row})rtf"_s;
// Leaves the bold group {\b\fs16 open. Only kHeadingEnd closes it, so using one piece without the
// other unbalances the braces of the whole file.
inline const QString kHeadingStart =
    uR"rtf(\trowd \trrh-280\trkeep \clvertalt\clbrdrb\brdrs\brdrw10 \cltxlrtb \cellx10206\pard\plain \nowidctlpar\widctlpar\intbl\adjustright \cgrid {\fs6  \par }{\b\fs16 )rtf"_s;
inline const QString kHeadingEnd = uR"rtf(\cell }\pard {\fs16 \row })rtf"_s;
// Four centred photo cells, each about a quarter of 10206 (2551 twips). The row is exactly 1701
// twips high, so taller content is clipped rather than growing the row.
inline const QString kFourPhotos =
    uR"rtf(\trowd \trrh-1701\trkeep \clvertalt\cltxlrtb \cellx2551\clvertalt\cltxlrtb \cellx5103\clvertalt\cltxlrtb \cellx7654\clvertalt\cltxlrtb \cellx10206\pard\plain \qc\nowidctlpar\widctlpar\intbl\adjustright \cgrid {\fs16 %PropFoto30%\cell %PropFoto31%\cell %PropFoto32%\cell %PropFoto33%\cell }\pard {\fs16 \row })rtf"_s;
// An exact 9072-twip row. The label and value cells are set at 1.5 line spacing (\sl360\slmult1).
// The right photo column, from 7484 to 10206, stacks four photos separated by empty paragraphs.
inline const QString kDetailsBesidePhotos =
    uR"rtf(\trowd \trrh-9072\trkeep \clvertalt\cltxlrtb \cellx1985\clvertalt\cltxlrtb \cellx7484\clvertalt\cltxlrtb \cellx10206\pard\plain \qj\sl360\slmult1\nowidctlpar\widctlpar\intbl\adjustright \cgrid {\fs16 %MasDatoTit%\cell }{\b\fs16 %MasDatoVal%\cell }\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs24 %PropFoto20%\par \par %PropFoto21%\par \par %PropFoto22%\par \par %PropFoto23%\par \par \cell }\pard {\fs16 \row })rtf"_s;
// An exact spacer row, then an 80-twip row whose 30-twip top border draws the heavy rule above the
// list's column titles.
inline const QString kListHeaderTop =
    uR"rtf(\trowd \trrh-280\trkeep \clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs6 \cell }\pard {\fs16 \row }\trowd \trrh-80\trkeep \clvertalt\clbrdrt\brdrs\brdrw30 \cltxlrtb \cellx10207\pard\plain \qr\nowidctlpar\widctlpar\intbl\adjustright \cgrid {\fs16 \cell }\pard {\fs16 \row })rtf"_s;
// Uses the same cell edges as kListRow, so each title sits over its value. The columns are code,
// address, and an empty 57-twip gap, then five centred 397-twip count columns, then the
// right-aligned areas and price.
inline const QString kListColumnTitles =
    uR"rtf(\trowd \trrh-220 \clvertalt\cltxlrtb \cellx1021\clvertalt\cltxlrtb \cellx4933\clvertalt\cltxlrtb \cellx4990\clvertalt\cltxlrtb \cellx5387\clvertalt\cltxlrtb \cellx5784\clvertalt\cltxlrtb \cellx6181\clvertalt\cltxlrtb \cellx6578\clvertalt\cltxlrtb \cellx6975\clvertalt\cltxlrtb \cellx7825\clvertalt\cltxlrtb \cellx8676\clvertalt\cltxlrtb \cellx10207\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 C\'f3digo\cell Direcci\'f3n\cell \cell }\pard \qc\nowidctlpar\widctlpar\intbl\adjustright {\fs16 P\cell D\cell B\cell S\cell C\cell }\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs16 Tno\cell Cub\cell Precio\cell }\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 \row })rtf"_s;
// A thin 40-twip row whose 10-twip top border draws a light rule across the list.
inline const QString kListRule =
    uR"rtf(\trowd \trrh-40\trkeep \clvertalt\clbrdrt\brdrs\brdrw10 \cltxlrtb \cellx10207\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs16 \cell }\pard {\fs16 \row })rtf"_s;
// Unlike the other pieces, this is not a table row but a single paragraph ended by \par.
inline const QString kListLegend =
    uR"rtf({\b\fs16 P}{\fs16 : Plantas; }{\b\fs16 D}{\fs16 : Dormitorios/Ambientes (Dtos.); }{\b\fs16 B}{\fs16 : Baños; }{\b\fs16 S}{\fs16 : Dependencias; }{\b\fs16 C}{\fs16 : Cochera; }{\b\fs16 Tno.}{\fs16 /}{\b\fs16 Cub.}{\fs16 : Superficies en m}{\fs16\super 2}{\fs16 \par })rtf"_s;
// An exact 113-twip spacer, followed by the same half-and-half title row as kBlockRow1, with the
// same placeholders but without the code.
inline const QString kGroupHeading =
    uR"rtf(\trowd \trrh-113\trkeep \clvertalt\cltxlrtb \cellx10206\pard\plain \qr\nowidctlpar\widctlpar\intbl\adjustright \fs20\cgrid {\fs6 \cell }\pard {\fs6 \row }\trowd \trrh-320\trkeep \clvertalt\cltxlrtb \cellx5103\clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs6  \par }{\b\fs16 %Edif_Nombre% - %Situ_Nombre% %PropPlazo%\cell }\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs6  \par }{\b\fs16 %LocZon%\cell }\pard {\fs16 \row })rtf"_s;
// Row heights are exact at 227 twips, so an address too long for its 3912-twip cell is cut off
// instead of wrapping onto a taller row.
inline const QString kListRow =
    uR"rtf(\trowd \trrh-227 \clvertalt\cltxlrtb \cellx1021\clvertalt\cltxlrtb \cellx4933\clvertalt\cltxlrtb \cellx4990\clvertalt\cltxlrtb \cellx5387\clvertalt\cltxlrtb \cellx5784\clvertalt\cltxlrtb \cellx6181\clvertalt\cltxlrtb \cellx6578\clvertalt\cltxlrtb \cellx6975\clvertalt\cltxlrtb \cellx7825\clvertalt\cltxlrtb \cellx8676\clvertalt\cltxlrtb \cellx10207\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 %PropCodigo%\cell %PropAddr%\cell \cell }\pard \qc\nowidctlpar\widctlpar\intbl\adjustright {\fs16 %PropPlantas%\cell %DormAmb%\cell %PropBanos%\cell %PropDepn%\cell %PropCochera%\cell }\pard \qr\nowidctlpar\widctlpar\intbl\adjustright {\fs16 %Prop_SupTno%\cell %PropSupCub2%\cell %PropPrecio%\cell }\pard {\fs16 \row })rtf"_s;
// Two rows. The agency name is indented by an empty 1021-twip first cell, and an exact 85-twip row
// after it spaces the entries apart.
inline const QString kAgencyRow =
    uR"rtf(\trowd \trrh-199\trkeep \clvertalt\cltxlrtb \cellx1021\clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs16 \cell %InmoNombre2%\cell }\pard {\fs16 \row }\trowd \trrh-85\trkeep \clvertalt\cltxlrtb \cellx10206\pard \nowidctlpar\widctlpar\intbl\adjustright {\fs6 \cell }\pard {\fs16 \row })rtf"_s;
} // namespace RtfTemplates
