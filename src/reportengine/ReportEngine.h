#pragma once
// Velunor's report engine (namespace reportengine): report projects, their layout and renderers.
//
// USE
//   ReportSystem   the engine settings (RvSystemMostraRelatorio): titles, status lines, zoom,
//                  destination (preview by default; File + outputFormat/outputFileName for tests).
//   RvProject      a project object (TRvProject): setEngine, setProjectFile, open, setParam,
//                  execute (modal preview; returns when it closes), close.
//   DataConnection rows a project reads, registered by name in ConnectionRegistry::global()
//                  (ConnectionRegistry::Scoped registers for a scope). MemoryConnection holds
//                  rows in memory.
//   Renderers      PDF (QPdfWriter), printer and preview (QPainter), TXT (10 cpi, 6 lpi), RTF.
//                  They read a PageSource a page at a time: a finished PageSet, or a paginated
//                  LayoutEngine that lays each page out when asked (what execute() hands them).
//
// THE .rav PROJECT FORMAT (XML, UTF-8). Every length is in millimetres.
//
//   <report name="relatorio_x" title="Shown as PDF title" font="DejaVu Sans" size="9">
//     <page size="A4" orientation="portrait" left="15" top="12" right="15" bottom="12"/>
//         size: A3 A4 A5 Letter Legal Custom (then width= height=); orientation portrait|landscape
//     <parameter name="data_inicial"/>      every {param.x} must be declared; a declared
//                                           parameter that the caller did not set prints empty
//     <pageHeader height="20"> items </pageHeader>    top of every page
//     <title height="12"> ... </title>                 once, under the first page header
//     <columnHeader height="7"> ... </columnHeader>    every page, under header (and title)
//     <master connection="Rv_Cabecalho" height="8"> ... </master>        once per master row
//     <detailHeader height="6" repeat="true"> ... </detailHeader>
//                    after a master row that has details; repeated at the top of a page the
//                    details continue on (repeat="false" switches that off)
//     <detail connection="Dv_Detalhe" link="DATA=DATA" height="5"> ... </detail>
//                    the detail rows whose link fields equal the master row's; link is a
//                    comma-separated list MASTER_FIELD=DETAIL_FIELD. The detail connection is
//                    read once and bucketed by key, so details may come in any order.
//     <groupFooter height="7"> ... </groupFooter>       after each master row and its details
//     <summary height="10"> ... </summary>              once, after the last master row
//     <pageFooter height="8"> ... </pageFooter>         bottom of every page
//   </report>
//   Bands are optional and may come in any order; a band is kept whole on a page, and a master
//   row is not left at the foot of a page without its detail header and first detail.
//
//   Items (x is measured from the left margin, y from the top of the band):
//     <text x="0" y="1" width="60" height="5" align="left|center|right" font="DejaVu Sans"
//           size="9" bold="true" italic="false" format="dd/MM/yyyy"
//           when="param.cliente" whenEmpty="param.data_inicial">Cliente: {param.cliente}</text>
//         Text with expressions in braces ({{ and }} print braces). Without width a text runs to
//         the right margin; longer texts are cut (… on paper). height defaults to 1.3 x size.
//         when: the item shows only if every listed expression prints non-empty; whenEmpty:
//         only if every one prints empty (lists separated by blanks or commas).
//     <line x1="0" y1="5" x2="180" y2="5" pen="0.3"/>
//     <box x="0" y="0" width="180" height="6" pen="0.2" fill="#e6e6e6"/>   pen="0": no border
//
//   Expressions, optionally followed by ":format" (which overrides the item's format):
//     {Conn.FIELD}        the current row of a connection (field names case-insensitive). The
//                         master and detail connections stand on the row being printed; any
//                         other connection (e.g. Dv_Empresa) on its first row.
//     {param.NAME}        a parameter set with RvProject::setParam.
//     {pagina} {paginas}  this page's number and the number of pages.
//     {agora}             now (platform::Clock), default format dd/MM/yyyy HH:mm.
//     {sum(Conn.FIELD)}   total of a field; {count(Conn)} number of rows. In <groupFooter> over
//                         the current master row's details (Conn must be the detail connection);
//                         in <summary> over every master row or every printed detail row.
//                         Aggregates are allowed in these two bands only.
//   Formats: dates dd/MM/yyyy (the default for dates), dd/MM/yyyy HH:mm:ss (default for
//   date-times), HH:mm; numbers 0, 0.00, #,##0, #,##0.00 (1.234,50); texts upper, lower.
//
// ERRORS (ReportError, a platform::Error): a missing file names the full path; anything wrong
// inside a project says "file:line: ...": malformed XML, unknown element or attribute, bad value,
// bad expression, undeclared parameter (at open()), unknown connection or field (at execute(),
// when the connections are known).

#include "reportengine/DataConnection.h"
#include "reportengine/Layout.h"
#include "reportengine/Page.h"
#include "reportengine/PreviewDialog.h"
#include "reportengine/Project.h"
#include "reportengine/Renderers.h"
#include "reportengine/ReportError.h"
#include "reportengine/ReportSystem.h"
#include "reportengine/RvProject.h"
#include "reportengine/StatusWindow.h"
