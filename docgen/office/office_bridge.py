#!/usr/bin/python3
# The bridge between the suite and its headless office: connects to the
# office's private pipe, then answers JSON lines on stdin with JSON lines on
# stdout: {"id": n, "op": "...", "args": {...}} -> {"id": n, "ok": true,
# "result": ...} or {"id": n, "ok": false, "error": "..."}.
# Documents are held by handle numbers; each Writer document carries one
# text cursor that stands for the selection.

import json
import math
import os
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.style.ParagraphAdjust import LEFT, CENTER, BLOCK
from com.sun.star.style.TabAlign import RIGHT as TAB_RIGHT
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK
from com.sun.star.text.TextContentAnchorType import AS_CHARACTER
from com.sun.star.style.BreakType import PAGE_BEFORE


def props(**kw):
    out = []
    for k, v in kw.items():
        p = PropertyValue()
        p.Name = k
        p.Value = v
        out.append(p)
    return tuple(out)


def url(path):
    return uno.systemPathToFileUrl(path)


# The column page breaks inside columns 1..last as the office sets them,
# counted from the column widths and the page's printable width, or None
# when that count could differ from the office's: a page style or sheet
# setting that changes the printable width or the breaks, many columns, or
# a column edge within rounding of a page edge. The office's own count
# lays the sheet out, and a later change of its page style then lays it
# out again.
QUICK_BREAK_COLUMNS = 256


def column_breaks_by_widths(sheet, style, last):
    try:
        return _column_breaks_by_widths(sheet, style, last)
    except Exception:
        return None  # an office without one of these settings counts itself


def _column_breaks_by_widths(sheet, style, last):
    if last >= QUICK_BREAK_COLUMNS:
        return None
    names = ("ScaleToPages", "ScaleToPagesX", "ScaleToPagesY", "PrintHeaders", "PageScale",
             "Width", "LeftMargin", "RightMargin", "LeftBorder", "RightBorder",
             "LeftBorderDistance", "RightBorderDistance", "ShadowFormat")
    v = dict(zip(names, style.getPropertyValues(names)))
    if v["ScaleToPages"] or v["ScaleToPagesX"] or v["ScaleToPagesY"] or v["PrintHeaders"]:
        return None
    for side in ("LeftBorder", "RightBorder"):
        b = v[side]
        if b.OuterLineWidth or b.InnerLineWidth or b.LineDistance or getattr(b, "LineWidth", 0):
            return None
    if v["LeftBorderDistance"] or v["RightBorderDistance"] or v["ShadowFormat"].Location.value != "NONE":
        return None
    scale = v["PageScale"]
    if not 10 <= scale <= 400 or sheet.getPrintAreas() or sheet.PrintTitleColumns:
        return None
    twips = 1440 / 2540  # per 1/100 mm
    page = (v["Width"] - v["LeftMargin"] - v["RightMargin"]) * twips * 100 / scale
    if page <= 0:
        return None
    columns = sheet.getCellRangeByPosition(0, 0, last, 0).Columns
    props = ("Width", "IsVisible", "IsManualPageBreak")
    breaks = 0
    size = 0.0
    on_page = 0
    for i in range(last + 1):
        width, shown, manual = columns.getByIndex(i).getPropertyValues(props)
        this = width * twips if shown else 0.0
        # Widths and sizes pass through 1/100 mm rounded: a few twips each.
        if not manual and abs(size + this - page) <= 8 + 2 * (on_page + 1):
            return None
        if manual or size + this > page:
            if i > 0:
                breaks += 1
            size = 0.0
            on_page = 0
        size += this
        on_page += 1
    return breaks


class Bridge:
    def __init__(self, pipe):
        self.pipe = pipe
        self.ctx = None
        self.desktop = None
        self.docs = {}
        self.cursors = {}
        self.next_handle = 1
        # Per document: its sheets and page styles as first fetched. Each
        # object fetched anew costs a round trip to the office and the
        # bridge's look at its interfaces.
        self.sheet_objs = {}
        self.style_objs = {}
        # The batch steps' entry inside the office: None not looked for,
        # False when the office has no Python script provider.
        self.office_entry = None
        # True when this runs inside the office (no round trips).
        self.inside = False

    def connect(self, deadline):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        last = None
        # The office's pipe is a socket file once it accepts: looking for the
        # file is cheap, a connection attempt is not (it costs the starting
        # office's core a third of a millisecond each). Where the file is
        # not seen (pipes kept elsewhere), an attempt every 0.1 s.
        pipe_file = "/tmp/OSL_PIPE_%d_%s" % (os.getuid(), self.pipe)
        tried = 0.0
        while time.time() < deadline:
            now = time.time()
            if now - tried >= 0.1 or os.path.exists(pipe_file):
                tried = now
                try:
                    self.ctx = resolver.resolve(
                        "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                    self.desktop = self.ctx.ServiceManager.createInstanceWithContext(
                        "com.sun.star.frame.Desktop", self.ctx)
                    return
                except Exception as e:  # the office is still starting
                    last = e
            time.sleep(0.01)
        raise RuntimeError("office did not answer on its pipe: %s" % last)

    def keep(self, doc):
        h = self.next_handle
        self.next_handle += 1
        self.docs[h] = doc
        return h

    def doc(self, a):
        h = a["doc"]
        if h not in self.docs:
            raise RuntimeError("no document %s" % h)
        return self.docs[h]

    def cursor(self, a):
        h = a["doc"]
        if h not in self.cursors:
            d = self.doc(a)
            c = d.Text.createTextCursor()
            c.gotoEnd(False)
            self.cursors[h] = c
        return self.cursors[h]

    # Documents ---------------------------------------------------------------
    # Macros never run and links are never updated: tender documents come from
    # outside.
    def load(self, path, read_only, as_template=False, hidden=True):
        d = self.desktop.loadComponentFromURL(
            url(path), "_blank", 0,
            props(Hidden=hidden, ReadOnly=read_only, AsTemplate=as_template,
                  MacroExecutionMode=0, UpdateDocMode=0))
        if d is None:
            raise RuntimeError("the office cannot open %s" % path)
        return d

    def op_ping(self, a):
        return "pong"

    def op_sleep(self, a):  # for tests of the time-out
        time.sleep(a.get("seconds", 60))
        return None

    def op_open(self, a):
        return self.keep(self.load(a["file"], a.get("readOnly", False),
                                   a.get("asTemplate", False), a.get("hidden", True)))

    # A shown document's frame: its container window's X11 id (0 when the
    # office runs on another window system or shows none).
    def op_window_id(self, a):
        d = self.doc(a)
        try:
            win = d.getCurrentController().getFrame().getContainerWindow()
            kind = uno.getConstantByName("com.sun.star.lang.SystemDependent.SYSTEM_XWINDOW")
            handle = win.getWindowHandle(uno.ByteSequence(bytes(16)), kind)
            value = getattr(handle, "value", handle)
            wid = getattr(value, "WindowHandle", value)
            return int(wid) if wid else 0
        except Exception:
            return 0

    def op_modified(self, a):
        return bool(self.doc(a).isModified())

    def op_set_modified(self, a):
        self.doc(a).setModified(bool(a.get("modified", False)))
        return None

    # Stores under a new name in the format its extension names; the
    # document then lives there and is unmodified.
    def op_store_as(self, a):
        d = self.doc(a)
        ext = os.path.splitext(a["file"])[1].lower()
        filt = {".xlsx": "Calc MS Excel 2007 XML", ".xls": "MS Excel 97",
                ".ods": "calc8", ".et": "MS Excel 97"}.get(ext) or self.own_filter(d)
        d.storeAsURL(url(a["file"]), props(FilterName=filt, Overwrite=True))
        return None

    def op_add(self, a):
        d = self.desktop.loadComponentFromURL(
            "private:factory/swriter", "_blank", 0, props(Hidden=True))
        return self.keep(d)

    def op_count(self, a):
        return len(self.docs)

    def op_close(self, a):
        d = self.docs.pop(a["doc"], None)
        self.cursors.pop(a["doc"], None)
        self.sheet_objs.pop(a["doc"], None)
        self.style_objs.pop(a["doc"], None)
        if d is not None:
            d.close(True)
        return None

    def op_close_all(self, a):
        for h in list(self.docs):
            self.op_close({"doc": h})
        return None

    def op_save(self, a):
        d = self.doc(a)
        d.store()
        return None

    def op_save_as(self, a):
        d = self.doc(a)
        filt = a.get("filter") or self.own_filter(d)
        d.storeToURL(url(a["file"]), props(FilterName=filt, Overwrite=True))
        return None

    def own_filter(self, d):
        for p in d.getArgs():
            if p.Name == "FilterName":
                return p.Value
        return "MS Word 2007 XML"

    def op_export_pdf(self, a):
        d = self.doc(a)
        kind = self.kind(d)
        filt = {"writer": "writer_pdf_Export", "calc": "calc_pdf_Export",
                "impress": "impress_pdf_Export"}[kind]
        d.storeToURL(url(a["file"]), props(FilterName=filt, Overwrite=True))
        return None

    def kind(self, d):
        if d.supportsService("com.sun.star.text.TextDocument"):
            return "writer"
        if d.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
            return "calc"
        if d.supportsService("com.sun.star.presentation.PresentationDocument"):
            return "impress"
        raise RuntimeError("unknown document kind")

    def op_kind(self, a):
        return self.kind(self.doc(a))

    def op_page_count(self, a):
        d = self.doc(a)
        if self.kind(d) == "impress":
            return d.DrawPages.Count
        return d.getCurrentController().PageCount

    # The selection ---------------------------------------------------------
    def op_type_text(self, a):
        c = self.cursor(a)
        c.Text.insertString(c, a["text"], False)
        return None

    def op_type_paragraph(self, a):
        c = self.cursor(a)
        c.Text.insertControlCharacter(c, PARAGRAPH_BREAK, False)
        return None

    def op_insert_break(self, a):
        # A section break starting a new page.
        c = self.cursor(a)
        c.Text.insertControlCharacter(c, PARAGRAPH_BREAK, False)
        c.BreakType = PAGE_BEFORE
        return None

    def op_end_key(self, a):
        c = self.cursor(a)
        c.gotoEnd(False)
        return None

    def op_home_key(self, a):
        c = self.cursor(a)
        c.gotoStartOfParagraph(False)
        return None

    def op_clear_paragraph_formatting(self, a):
        c = self.cursor(a)
        c.setPropertiesToDefault(("ParaAdjust", "ParaTabStops", "CharWeight",
                                  "CharHeight", "CharHeightAsian"))
        return None

    def op_paragraph(self, a):
        c = self.cursor(a)
        if "alignment" in a:
            c.ParaAdjust = {0: LEFT, 1: CENTER, 3: BLOCK}[a["alignment"]]
        if "fontName" in a:
            c.CharFontName = a["fontName"]
            c.CharFontNameAsian = a["fontName"]
        if "fontSize" in a:
            c.CharHeight = a["fontSize"]
            c.CharHeightAsian = a["fontSize"]
        if "bold" in a:
            b = a["bold"]
            if b == 9999998:
                bold = not (c.CharWeight > 100)
            else:
                bold = bool(b)
            c.CharWeight = 150.0 if bold else 100.0
            c.CharWeightAsian = c.CharWeight
        if a.get("clearTabs"):
            c.ParaTabStops = ()
        if "rightTabPt" in a:
            ts = uno.createUnoStruct("com.sun.star.style.TabStop")
            ts.Position = int(round(a["rightTabPt"] * 2540 / 72))
            ts.Alignment = TAB_RIGHT
            ts.FillChar = "."
            ts.DecimalChar = "."
            c.ParaTabStops = (ts,)
        if a.get("bodyText"):
            c.ParaStyleName = "Text body"
        return None

    def paragraphs(self, d):
        # The body's paragraphs in order; tables are not counted.
        e = d.Text.createEnumeration()
        while e.hasMoreElements():
            p = e.nextElement()
            if p.supportsService("com.sun.star.text.Paragraph"):
                yield p

    def op_paragraph_count(self, a):
        return sum(1 for _ in self.paragraphs(self.doc(a)))

    def op_select_paragraph(self, a):
        # The selection spans paragraph `index` (from 1); later calls act on it.
        for n, p in enumerate(self.paragraphs(self.doc(a)), 1):
            if n == a["index"]:
                c = self.cursor(a)
                c.gotoRange(p.Start, False)
                c.gotoRange(p.End, True)
                return None
        raise RuntimeError("no paragraph %s" % a["index"])

    def op_selection_text(self, a):
        return self.cursor(a).String

    def op_replace_all(self, a):
        d = self.doc(a)
        r = d.createReplaceDescriptor()
        r.SearchString = a["find"]
        r.ReplaceString = a["replace"]
        r.SearchRegularExpression = False
        return d.replaceAll(r)

    def op_add_table(self, a):
        d = self.doc(a)
        c = self.cursor(a)
        rows = a["cells"]
        t = d.createInstance("com.sun.star.text.TextTable")
        t.initialize(len(rows), len(rows[0]))
        d.Text.insertTextContent(c, t, False)
        widths = a.get("widthsPt")
        if widths:
            total = sum(widths)
            seps = t.TableColumnSeparators
            run = 0
            for i in range(len(seps)):
                run += widths[i]
                seps[i].Position = int(round(run * 10000 / total))
            t.TableColumnSeparators = seps
        names = t.getCellNames()
        cols = len(rows[0])
        for i, name in enumerate(names):
            r, k = divmod(i, cols)
            cell = t.getCellByName(name)
            cell.setString(rows[r][k])
            if a.get("shading") is not None and r == 0:
                cell.BackColor = a["shading"]
            if a.get("center") and (r == 0 or not a.get("centerHeaderOnly")):
                tc = cell.createTextCursor()
                tc.ParaAdjust = CENTER
                cell.VertOrient = 2  # centred vertically
        c.gotoEnd(False)
        return None

    # Pictures --------------------------------------------------------------
    def inline_pictures(self, d):
        out = []
        objs = d.GraphicObjects
        for i in range(objs.Count):
            g = objs.getByIndex(i)
            if g.AnchorType == AS_CHARACTER:
                out.append(g)
        return out

    def op_picture_count(self, a):
        return len(self.inline_pictures(self.doc(a)))

    def op_select_picture(self, a):
        # The selection spans inline picture `index` (from 1).
        pictures = self.inline_pictures(self.doc(a))
        i = a["index"]
        if not 1 <= i <= len(pictures):
            raise RuntimeError("no inline picture %s" % i)
        c = self.cursor(a)
        c.gotoRange(pictures[i - 1].Anchor.Start, False)
        c.goRight(1, True)
        return None

    def provider(self):
        return self.ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.graphic.GraphicProvider", self.ctx)

    def op_export_pictures(self, a):
        # Writes each inline picture to <prefix><i>.png; answers the sizes.
        d = self.doc(a)
        gp = self.provider()
        out = []
        for i, g in enumerate(self.inline_pictures(d)):
            name = "%s%d.png" % (a["prefix"], i)
            gp.storeGraphic(g.Graphic, props(URL=url(name), MimeType="image/png"))
            s = g.Size
            out.append({"file": name, "width": s.Width, "height": s.Height})
        return out

    def op_replace_picture(self, a):
        d = self.doc(a)
        g = self.inline_pictures(d)[a["index"]]
        size = g.Size
        g.Graphic = self.provider().queryGraphic(props(URL=url(a["file"])))
        g.Size = size
        return None

    def op_add_picture(self, a):
        d = self.doc(a)
        c = self.cursor(a)
        g = d.createInstance("com.sun.star.text.TextGraphicObject")
        g.Graphic = self.provider().queryGraphic(props(URL=url(a["file"])))
        g.AnchorType = AS_CHARACTER
        s = uno.createUnoStruct("com.sun.star.awt.Size")
        if "widthPt" in a:
            s.Width = int(a["widthPt"] * 2540 / 72)
            s.Height = int(a["heightPt"] * 2540 / 72)
        else:
            s.Width, s.Height = self.picture_size(d, c, g.Graphic)
        # Without a size the office draws a picture as a small square.
        if s.Width > 0 and s.Height > 0:
            g.Size = s
        d.Text.insertTextContent(c, g, False)
        return None

    # A picture at its size on screen (96 pixels an inch), made smaller,
    # its proportions kept, to fit the text area of the cursor's page.
    def picture_size(self, d, c, graphic):
        px = graphic.SizePixel
        w, h = px.Width * 2540 / 96, px.Height * 2540 / 96
        if w <= 0 or h <= 0:
            return 0, 0
        try:
            st = d.StyleFamilies.getByName("PageStyles").getByName(c.PageStyleName)
            area_w = st.Width - st.LeftMargin - st.RightMargin
            area_h = (st.Height - st.TopMargin - st.BottomMargin) * 0.9
        except Exception:
            area_w, area_h = 14660, 22150   # A4 with 2.54 cm and 3.17 cm margins
        scale = min(1.0, area_w / w, area_h / h)
        return int(w * scale), int(h * scale)

    def op_add_watermark(self, a):
        # A rotated grey text shape in the first page's header.
        d = self.doc(a)
        style = d.StyleFamilies.getByName("PageStyles").getByName(
            d.Text.createTextCursor().PageStyleName)
        style.HeaderIsOn = True
        header = style.HeaderText
        shape = d.createInstance("com.sun.star.drawing.TextShape")
        size = uno.createUnoStruct("com.sun.star.awt.Size")
        size.Width, size.Height = 17639, 7056   # 500 x 200 points
        shape.setSize(size)
        hc = header.createTextCursor()
        header.insertTextContent(hc, shape, False)
        shape.setString(a["text"])
        shape.Name = a["name"]
        shape.RotateAngle = 4500
        shape.CharColor = a.get("color", 8421504)
        shape.FillTransparence = 50
        shape.CharFontName = "宋体"
        shape.CharFontNameAsian = "宋体"
        shape.CharHeight = 60
        shape.CharHeightAsian = 60
        return None

    def op_shape_names(self, a):
        d = self.doc(a)
        dp = d.DrawPage
        return [dp.getByIndex(i).Name for i in range(dp.Count)]

    # Workbooks -------------------------------------------------------------
    def sheets(self, a):
        kept = self.sheet_objs.setdefault(a["doc"], {})
        if "all" not in kept:
            kept["all"] = self.doc(a).Sheets
        return kept["all"]

    def sheet(self, a, index=None):
        i = a["sheet"] if index is None else index
        kept = self.sheet_objs.setdefault(a["doc"], {})
        if i not in kept:
            kept[i] = self.sheets(a).getByIndex(i)
        return kept[i]

    def style_of(self, a, sh):
        kept = self.style_objs.setdefault(a["doc"], {})
        name = sh.PageStyle
        if name not in kept:
            if "" not in kept:
                kept[""] = self.doc(a).StyleFamilies.getByName("PageStyles")
            kept[name] = kept[""].getByName(name)
        return kept[name]

    def used_columns(self, sh):
        cur = sh.createCursor()
        cur.gotoEndOfUsedArea(False)
        return cur.RangeAddress.EndColumn

    def op_sheets(self, a):
        out = []
        for i in range(self.sheets(a).Count):
            sh = self.sheet(a, i)
            flags = 1 | 2 | 4 | 8 | 16 | 32  # values, dates, strings, notes, formulas
            cells = sh.queryContentCells(flags).getRangeAddresses()
            empty = len(cells) == 0 and sh.DrawPage.Count == 0
            visible = bool(sh.IsVisible)
            landscape = bool(self.style_of(a, sh).IsLandscape)
            # The breaks cost the office a page layout: counted only where
            # the export may turn the sheet (shown, printing, landscape).
            breaks = 0
            if visible and not empty and landscape:
                last = self.used_columns(sh)
                # Counted from the widths inside the office only: from
                # here each column costs round trips.
                breaks = column_breaks_by_widths(sh, self.style_of(a, sh), last) if self.inside else None
                if breaks is None:
                    breaks = len([b for b in sh.getColumnPageBreaks()
                                  if 0 < b.Position <= last])
            out.append({"name": sh.Name, "visible": visible,
                        "empty": empty, "columnBreaks": breaks,
                        "landscape": landscape})
        return out

    # Per sheet: its column breaks counted from the widths (None where that
    # count declines) and the office's own count; for tests.
    def op_sheet_breaks(self, a):
        out = []
        for i in range(self.sheets(a).Count):
            sh = self.sheet(a, i)
            last = self.used_columns(sh)
            quick = column_breaks_by_widths(sh, self.style_of(a, sh), last)
            out.append([quick, len([b for b in sh.getColumnPageBreaks() if 0 < b.Position <= last])])
        return out

    def page_style(self, a):
        return self.style_of(a, self.sheet(a))

    def op_set_orientation(self, a):
        st = self.page_style(a)
        landscape = bool(a["landscape"])
        if bool(st.IsLandscape) != landscape:
            w, h = st.Width, st.Height
            st.IsLandscape = landscape
            st.Width, st.Height = h, w
        return None

    def op_fit_wide(self, a):
        st = self.page_style(a)
        st.ScaleToPagesX = 1
        st.ScaleToPagesY = 0
        return None

    def op_export_sheet(self, a):
        d = self.doc(a)
        sh = self.sheet(a)
        fd = uno.Any("[]com.sun.star.beans.PropertyValue",
                     props(Selection=sh))
        d.storeToURL(url(a["file"]),
                     props(FilterName="calc_pdf_Export", FilterData=fd))
        return None

    # One sheet to PDF one page wide, turned to portrait first when asked;
    # the page style is changed in one step, so the office lays the sheet
    # out once. The style stays so: the book is closed unsaved after.
    def op_sheet_pdf(self, a):
        d = self.doc(a)
        sh = self.sheet(a)
        st = self.style_of(a, sh)
        names = ["ScaleToPagesX", "ScaleToPagesY"]
        values = [1, 0]
        if a.get("portrait") and st.IsLandscape:
            w, h = st.Width, st.Height
            names = ["IsLandscape", "Width", "Height"] + names
            values = [False, h, w] + values
        st.setPropertyValues(tuple(names), tuple(values))
        fd = uno.Any("[]com.sun.star.beans.PropertyValue",
                     props(Selection=sh))
        d.storeToURL(url(a["file"]),
                     props(FilterName="calc_pdf_Export", FilterData=fd))
        return None

    # A batch's document in one request: opened, exported, closed. Run
    # inside the office where it can run our Python (no round trip per
    # step), else from here; the same steps either way.
    def op_doc_pdf(self, a):
        return self.in_office("doc_pdf", a)

    def op_book_pdfs(self, a):
        return self.in_office("book_pdfs", a)

    # A workbook's data (workbook_data) in one request: opened read-only,
    # read, closed. Inside the office its cells are read there, not call by
    # call over the pipe, and the answer comes over as the JSON text it is.
    def op_book_data(self, a):
        return self.in_office("book_data", a, raw=True)

    # Read-only: the caller's own file gets no lock beside it.
    def step_doc_pdf(self, a):
        h = self.keep(self.load(a["file"], True))
        try:
            self.op_export_pdf({"doc": h, "file": a["pdf"]})
        finally:
            self.op_close({"doc": h})
        return None

    def step_book_data(self, a):
        h = self.keep(self.load(a["file"], True))
        try:
            return workbook_data(self.doc({"doc": h}), self.ERRORS)
        finally:
            self.op_close({"doc": h})

    # A copy of the workbook opened as a new book; the PDFs of its visible
    # sheets that print something, in sheet order, named <prefix>-<sheet>.pdf.
    # Wide sheets go portrait, one page wide (ExcelBookToPdf's rule).
    def step_book_pdfs(self, a):
        h = self.keep(self.load(a["file"], False, True))
        out = []
        try:
            for i, s in enumerate(self.op_sheets({"doc": h})):
                if not s["visible"] or s["empty"]:
                    continue
                pdf = "%s-%d.pdf" % (a["prefix"], i)
                self.op_sheet_pdf({"doc": h, "sheet": i, "file": pdf,
                                   "portrait": s["columnBreaks"] > 1 and s["landscape"]})
                if os.path.exists(pdf):
                    out.append(pdf)
        finally:
            self.op_close({"doc": h})
        return out

    # raw: a large answer is handed on as the office wrote it, not read and
    # written again here.
    def in_office(self, step, a, raw=False):
        entry = self.entry()
        if not entry:
            return getattr(self, "step_" + step)(a)
        text = entry.invoke((os.environ.get("SUITE_OFFICE_KEY", ""),
                             json.dumps({"step": step, "args": a})), (), ())[0]
        if raw and text.startswith(RESULT_HEAD) and text.endswith("}"):
            return RawJson(text[len(RESULT_HEAD):-1])
        answer = json.loads(text)
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer["result"]

    def entry(self):
        if self.office_entry is None:
            self.office_entry = False
            if os.environ.get("SUITE_OFFICE_KEY"):
                try:
                    factory = self.ctx.ServiceManager.createInstanceWithContext(
                        "com.sun.star.script.provider.MasterScriptProviderFactory", self.ctx)
                    e = factory.createScriptProvider("").getScript(
                        "vnd.sun.star.script:suite_batch.py$run?language=Python&location=user")
                    if json.loads(e.invoke((os.environ["SUITE_OFFICE_KEY"], '{"step": "ping"}'),
                                           (), ())[0]).get("result") == "pong":
                        self.office_entry = e
                except Exception:
                    pass  # no script provider: the steps run from here
        return self.office_entry

    def op_delete_sheet(self, a):
        d = self.doc(a)
        d.Sheets.removeByName(self.sheet(a).Name)
        self.sheet_objs.pop(a["doc"], None)   # the indices after it moved
        return None

    def op_calculate_all(self, a):
        self.doc(a).calculateAll()
        return None

    # Calc's error numbers under the codes a workbook file stores.
    ERRORS = {502: "#VALUE!", 503: "#NUM!", 504: "#VALUE!", 519: "#VALUE!",
              521: "#NULL!", 524: "#REF!", 525: "#NAME?", 532: "#DIV/0!",
              32767: "#N/A"}

    def cell_text(self, d, c):
        # The stored value as text, not as its format shows it: numbers in
        # at most 15 significant digits without an exponent, TRUE/FALSE,
        # error codes.
        kind = c.Type.value
        if kind == "FORMULA":
            err = c.getError()
            if err:
                return self.ERRORS.get(err, "Err:%d" % err)
            if c.FormulaResultType2 == 2:  # text
                return c.getString()
        elif kind == "TEXT":
            return c.getString()
        v = c.getValue()
        logical = d.NumberFormats.getByKey(c.NumberFormat).Type & 1024
        if (logical or c.getString() in ("TRUE", "FALSE")) and v in (0, 1):
            return "TRUE" if v else "FALSE"
        if v == 0:
            return "0"
        # 15 significant digits in plain decimals, never an exponent.
        decimals = max(0, 14 - math.floor(math.log10(abs(v))))
        text = "%.*f" % (decimals, v)
        if "." in text:
            text = text.rstrip("0").rstrip(".")
        return "0" if text == "-0" else text

    def op_sheet_values(self, a):
        # Every cell holding a value or formula, sheet by sheet, for tests
        # that hold our reading against the office's.
        d = self.doc(a)
        out = []
        for i in range(d.Sheets.Count):
            sh = d.Sheets.getByIndex(i)
            cells = []
            flags = 1 | 2 | 4 | 16  # values, dates, strings, formulas
            for r in sh.queryContentCells(flags).getRangeAddresses():
                for row in range(r.StartRow, r.EndRow + 1):
                    for col in range(r.StartColumn, r.EndColumn + 1):
                        c = sh.getCellByPosition(col, row)
                        cells.append([row, col, self.cell_text(d, c)])
            cells.sort()
            out.append({"name": sh.Name, "visible": bool(sh.IsVisible),
                        "cells": cells})
        return out

    def op_workbook_data(self, a):
        return workbook_data(self.doc(a), self.ERRORS)

    def op_quit(self, a):
        self.op_close_all(a)
        try:
            self.desktop.terminate()
        except Exception:
            pass  # the office ends under us
        return None


# What the bill roads read of a workbook, without storing it anew: the
# date system, and per sheet its name, visibility, used area, values row by
# row (numbers as numbers, texts as texts, trailing empties left off),
# formula cells, error codes, Boolean results, merged areas and the cells
# of every number format other than General. Ranges are [firstRow,
# firstColumn, lastRow, lastColumn], 0-based.
WORKBOOK_CELL_LIMIT = 10000000


def workbook_data(d, errors):
    formats = d.NumberFormats

    def ranges(found):
        return [[r.StartRow, r.StartColumn, r.EndRow, r.EndColumn]
                for r in found.getRangeAddresses()]

    format_of = {}   # number format key -> its code, or None for General
    cells = 0
    sheets = []
    all_sheets = d.Sheets
    for i in range(all_sheets.Count):
        sh = all_sheets.getByIndex(i)
        cur = sh.createCursor()
        cur.gotoEndOfUsedArea(False)
        end = cur.RangeAddress
        # A workbook is outside input: its answer is held whole in memory.
        cells += (end.EndRow + 1) * (end.EndColumn + 1)
        if cells > WORKBOOK_CELL_LIMIT:
            raise RuntimeError("the workbook holds more than %d cells" % WORKBOOK_CELL_LIMIT)
        used = sh.getCellRangeByPosition(0, 0, end.EndColumn, end.EndRow)
        data = list(used.getDataArray())
        for n, row in enumerate(data):
            if row and row[-1] == "":
                k = len(row)
                while k and row[k - 1] == "":
                    k -= 1
                data[n] = row[:k]
        formula_ranges = ranges(used.queryContentCells(16))
        errs = []
        booleans = []
        if formula_ranges:
            for r in used.queryFormulaCells(4).getRangeAddresses():  # error results
                for row in range(r.StartRow, r.EndRow + 1):
                    for col in range(r.StartColumn, r.EndColumn + 1):
                        e = sh.getCellByPosition(col, row).getError()
                        errs.append([row, col, errors.get(e, "Err:%d" % e)])
            # A formula whose result shows as TRUE or FALSE is a Boolean, and
            # so is an Excel 97 file's Boolean constant, which loads as TRUE()
            # or FALSE(). Found by whole-cell searches, not cell by cell: a
            # bill's unpriced amounts are thousands of formulas giving 0.
            numbers = used.queryFormulaCells(1)  # number results
            if any(v in (0.0, 1.0) for r in numbers.getRangeAddresses()
                   for row in data[r.StartRow:r.EndRow + 1] for v in row[r.StartColumn:r.EndColumn + 1]):
                search = numbers.createSearchDescriptor()
                search.SearchWords = True   # the whole cell
                search.SearchCaseSensitive = True
                for kind, texts in ((1, ("TRUE", "FALSE")), (0, ("=TRUE()", "=FALSE()"))):
                    search.SearchType = kind   # 1: what cells show, 0: formulas
                    for text in texts:
                        search.SearchString = text
                        found = numbers.findAll(search)
                        if found is None:
                            continue
                        for r in found.getRangeAddresses():
                            for row in range(r.StartRow, r.EndRow + 1):
                                values = data[row]
                                for col in range(r.StartColumn, min(r.EndColumn, len(values) - 1) + 1):
                                    if values[col] in (0.0, 1.0):
                                        booleans.append([row, col])
        # Cells formatted alike, in few groups: each group's number format,
        # and whether its cells start merged areas (a merged area's first
        # cell carries its size, so a group's first cells share one size).
        # Every request costs a round trip: skip what the sheet lacks.
        by_key = {}
        merges = []
        any_merged = sh.getIsMerged()
        groups = sh.getUniqueCellFormatRanges()
        for k in range(groups.Count):
            g = groups.getByIndex(k)
            key = g.NumberFormat
            if key not in format_of:
                f = formats.getByKey(key)
                code, kind = f.FormatString, f.Type
                format_of[key] = None if code == "General" and not kind & 1024 else \
                    {"code": code, "logical": bool(kind & 1024)}
            if format_of[key] is None and not any_merged:
                continue
            found = g.getRangeAddresses()
            if format_of[key] is not None:
                # Only the used area's part: a formatted column runs to the
                # sheet's end.
                clipped = [[r.StartRow, r.StartColumn, min(r.EndRow, end.EndRow), min(r.EndColumn, end.EndColumn)]
                           for r in found if r.StartRow <= end.EndRow and r.StartColumn <= end.EndColumn]
                if clipped:
                    by_key.setdefault(key, dict(format_of[key], ranges=[]))["ranges"] += clipped
            if not any_merged:
                continue
            first = found[0]
            cell = sh.getCellRangeByPosition(first.StartColumn, first.StartRow,
                                             first.StartColumn, first.StartRow)
            if not cell.getIsMerged():
                continue
            c = sh.createCursorByRange(cell)
            c.collapseToMergedArea()
            m = c.RangeAddress
            h, w = m.EndRow - m.StartRow, m.EndColumn - m.StartColumn
            for r in found:
                for row in range(r.StartRow, r.EndRow + 1):
                    for col in range(r.StartColumn, r.EndColumn + 1):
                        merges.append([row, col, row + h, col + w])
        sheets.append({"name": sh.Name, "visible": bool(sh.IsVisible),
                       "data": data, "formulas": formula_ranges, "errors": errs,
                       "booleans": booleans, "formats": list(by_key.values()),
                       "merges": merges})
    return {"date1904": d.NullDate.Year == 1904, "sheets": sheets}


# Inside the office: one batch step, from the entry each office start
# writes into its private profile. Answers JSON text.
_in_office = None

# How the office's side writes a result: {"result": <the result's JSON>}.
RESULT_HEAD = '{"result": '


class RawJson(str):
    """A result already written as JSON, handed on as it stands."""


def in_office(context, request):
    global _in_office
    try:
        a = json.loads(request)
        if a.get("step") == "ping":
            return json.dumps({"result": "pong"})
        if a.get("step") not in ("doc_pdf", "book_pdfs", "book_data"):
            raise RuntimeError("unknown step")
        if _in_office is None:
            b = Bridge(None)
            b.ctx = context.getComponentContext()
            b.desktop = context.getDesktop()
            b.inside = True
            _in_office = b
        step = getattr(_in_office, "step_" + a["step"])
        return json.dumps({"result": on_main(_in_office.ctx, lambda: step(a["args"]))})
    except Exception as e:
        return json.dumps({"error": "%s: %s" % (type(e).__name__, e)})


# A step runs on the office's main thread, as the office's own conversions
# do: from the thread the request came in on, every call the office makes
# on its main thread's behalf hands its lock back and forth between the
# two. None: not looked for yet; False: the office cannot run a call there.
_main_runner = None


def on_main(ctx, fn):
    global _main_runner
    if _main_runner is None:
        _main_runner = False
        try:
            _main_runner = _make_main_runner(ctx)
        except Exception:
            pass  # the step runs where the request came in
    return _main_runner(fn) if _main_runner else fn()


def _make_main_runner(ctx):
    import threading
    import unohelper
    from com.sun.star.awt import XCallback

    post = ctx.ServiceManager.createInstanceWithContext("com.sun.star.awt.AsyncCallback", ctx)
    if post is None:
        return False
    main_thread = []

    class Job(unohelper.Base, XCallback):
        def __init__(self, fn):
            self.fn = fn
            self.done = threading.Event()
            self.result = None
            self.error = None

        def notify(self, data):
            main_thread[:] = [threading.get_ident()]
            try:
                self.result = self.fn()
            except BaseException as e:
                self.error = e
            finally:
                self.done.set()

    def run(fn):
        # The entry is reached over the office's pipe, never from its main
        # thread; should it be, waiting there for the main thread would
        # never end.
        if main_thread and main_thread[0] == threading.get_ident():
            return fn()
        job = Job(fn)
        post.addCallback(job, None)
        job.done.wait()
        if job.error is not None:
            raise job.error
        return job.result

    return run


def main():
    pipe = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    b = Bridge(pipe)
    out = sys.stdout
    try:
        b.connect(time.time() + timeout)
    except Exception as e:
        out.write(json.dumps({"id": 0, "ok": False, "error": str(e)}) + "\n")
        out.flush()
        return 1
    out.write(json.dumps({"id": 0, "ok": True, "result": "ready"}) + "\n")
    out.flush()
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        rid = 0
        try:
            req = json.loads(line)
            rid = req.get("id", 0)
            fn = getattr(b, "op_" + req["op"], None)
            if fn is None:
                raise RuntimeError("unknown operation %s" % req["op"])
            res = fn(req.get("args", {}))
            reply = {"id": rid, "ok": True, "result": res}
        except Exception as e:
            reply = {"id": rid, "ok": False, "error": "%s: %s" % (type(e).__name__, e)}
        if reply.get("ok") and isinstance(reply["result"], RawJson):
            out.write('{"id": %d, "ok": true, "result": %s}\n' % (rid, reply["result"]))
        else:
            out.write(json.dumps(reply, ensure_ascii=False) + "\n")
        out.flush()
        if req.get("op") == "quit":
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
