// Form checks of the tender HTML form pages. The program calls initPage
// (the field list as JSON text) once after loading and checkForm before a
// save; the other checks are for the tender's own page script.

// Calls that pages written for older jQuery versions still make.
(function ($) {
    if (!$) return;
    var init = $.fn.init;
    $.fn.init = function (selector, context, root) {
        var r = new init(selector, context, root);
        if (typeof selector === 'string') r.legacySelector = selector;
        return r;
    };
    $.fn.init.prototype = $.fn;
    $.fn.size = function () { return this.length; };
    $.fn.live = function (types, data, fn) {
        $(document).on(types, this.legacySelector, data, fn);
        return this;
    };
    $.fn.die = function (types, fn) {
        $(document).off(types, this.legacySelector, fn);
        return this;
    };
})(window.jQuery);

var listBdzd = [];

function charTypeOf(sjlx) {
    if (['Q', 'A', 'S', 'G', 'F', 'Z', 'J', '82'].indexOf(sjlx) >= 0) return 'N';
    if (sjlx === 'Y') return 'Y';
    if (['C', 'N', '81', 'SFZ', 'R', 'R1'].indexOf(sjlx) >= 0) return sjlx;
    return 'C';
}

function initPage(varJson) {
    var i, inputs = document.getElementsByTagName('INPUT');
    for (i = 0; i < inputs.length; i++)
        if ((inputs[i].type || '').toLowerCase() === 'text') inputs[i].value = '';
    var selects = document.getElementsByTagName('SELECT');
    for (i = 0; i < selects.length; i++) selects[i].selectedIndex = -1;
    listBdzd = [];
    var list = JSON.parse(varJson);
    var columns = list[0] ? list[0].COLUMN : null;
    if (columns === undefined || columns === null) columns = [];
    if (!Array.isArray(columns)) columns = [columns];
    for (i = 0; i < columns.length; i++) {
        var c = columns[i];
        c.charType = charTypeOf(c.SJLX);
        if (c.XSW === undefined || c.XSW === '') c.XSW = 0;
        listBdzd.push(c);
    }
    return checkTbh() && checkDocument();
}

function checkTbh() {
    for (var i = 0; i < listBdzd.length; i++) {
        var e = queryElement(listBdzd[i].ZDMC);
        if (!e) {
            alert(listBdzd[i].ZDMC + '没有设置对应的输入框');
            return false;
        }
        listBdzd[i].inputElement = e;
    }
    return true;
}

function checkDocument() {
    var names = {}, ids = {}, repeated = false, i;
    for (i = 0; i < listBdzd.length; i++) names[listBdzd[i].ZDMC] = true;
    var walked = [];
    var inputs = document.getElementsByTagName('INPUT');
    for (i = 0; i < inputs.length; i++) walked.push(inputs[i]);
    var areas = document.getElementsByTagName('TEXTAREA');
    for (i = 0; i < areas.length; i++) walked.push(areas[i]);
    for (i = 0; i < walked.length; i++) {
        var e = walked[i];
        var type = (e.type || '').toLowerCase();
        if (type === 'button' || type === 'submit' || type === 'reset' || e.disabled) continue;
        if ((' ' + (e.className || '') + ' ').indexOf('userInput') >= 0) continue;
        if (!e.id && e.name) e.id = e.name;
        if (!e.id) {
            alert('ID为空');
            return false;
        }
        if (!names[e.name]) {
            alert('组件' + e.id + '未在表格中定义');
            return false;
        }
        if (ids[e.id] && !repeated) {
            repeated = true;
            alert('组件' + e.id + '存在重复,请检查投标函定义');
        }
        ids[e.id] = true;
    }
    return true;
}

function queryElement(name) {
    var list = document.getElementsByName(name);
    if (!list || list.length === 0) return null;
    var first = list[0];
    if (first.tagName === 'INPUT' && (first.type || '').toLowerCase() === 'radio')
        for (var i = 0; i < list.length; i++)
            if (list[i].checked) return list[i];
    return first;
}

function checkForm() {
    for (var i = 0; i < listBdzd.length; i++) {
        var c = listBdzd[i];
        var ok = checkFormItem(queryElement(c.ZDMC), c.charType, Number(c.CD || 0), Number(c.XSW || 0), 2,
                               c.ZDSM, c.SJXX || '');
        if (!ok) return false;
    }
    return true;
}

// Length counting characters above code 255 twice.
function byteLength(s) {
    var n = 0;
    for (var i = 0; i < s.length; i++) n += s.charCodeAt(i) > 255 ? 2 : 1;
    return n;
}

function validDate(y, m, d) {
    var yy = Number(y), mm = Number(m), dd = Number(d);
    var t = new Date(yy, mm - 1, dd);
    return t.getFullYear() === yy && t.getMonth() === mm - 1 && t.getDate() === dd;
}

function checkIdcard(value) {
    if (value.length !== 15 && value.length !== 18) {
        alert('身份证号码输入的数字长度不对！');
        return false;
    }
    if (!/^(\d{15}|\d{6}(19|20)\d{9}[\dX])$/.test(value)) {
        alert('身份证里面的出生年份不对或者最后一位必须是大写X');
        return false;
    }
    if (value.length === 15) {
        if (!/^\d{15}$/.test(value)) {
            alert('15位身份证号码只能含有数字，请检查！');
            return false;
        }
        if (!validDate('19' + value.substr(6, 2), value.substr(8, 2), value.substr(10, 2))) {
            alert('身份证号 ' + value + ' 里出生日期(' + value.substr(6, 6) + ')不对！');
            return false;
        }
        return true;
    }
    if (!/^\d{17}\w$/.test(value)) {
        alert('18位身份证号码出错，请检查！\n提示：身份证号码前17位只能为数字');
        return false;
    }
    if (!validDate(value.substr(6, 4), value.substr(10, 2), value.substr(12, 2))) {
        alert('输入的身份证号 ' + value + ' 里出生日期(' + value.substr(6, 8) + ')不对！');
        return false;
    }
    return true;
}

// Length marks: 1 refuses an empty value, 2 takes MaxLength as a maximum
// (else the length must equal it), 4 refuses a negative number. The program
// checks with 2.
var MARK_NOT_EMPTY = 1, MARK_MAX_LENGTH = 2, MARK_NOT_NEGATIVE = 4;

function checkFormItem(item, CharType, MaxLength, Precision, DefiniteLengthMark, Describe, lbnr) {
    try {
        var value = String(item.value).replace(/^\s+|\s+$/g, '');
        item.value = value;
        var mark = Number(DefiniteLengthMark) || 0;
        var fixedLength = !(mark & MARK_MAX_LENGTH) && MaxLength !== 0;
        var fail = function (text) {
            alert(text);
            setFormItemFocus(item);
            return false;
        };
        if (value === '') {
            if (mark & MARK_NOT_EMPTY) return fail(Describe + '不能为空，请检查！');
            return restoreFormItem(item);
        }
        if ((mark & MARK_NOT_NEGATIVE) && ['N', 'Y', '81'].indexOf(CharType) >= 0 && value.charAt(0) === '-')
            return fail(Describe + '项不能为负数，请检查！');
        if (CharType === 'C' || CharType === 'M') {
            if (CharType === 'M' && !/^[A-Za-z]+$/.test(value))
                return fail(Describe + '项只能输入英文字母，请检查！');
            if (fixedLength && byteLength(value) !== MaxLength)
                return fail(Describe + '的长度必须是' + MaxLength + '个字符！');
            if (MaxLength !== 0 && byteLength(value) > MaxLength)
                return fail(Describe + '超过最大长度，允许的最大长度是' + MaxLength + '个字符(' + MaxLength / 2 + '个汉字)！');
        } else if (CharType === 'D') {
            var d = /^(\d{4})[-\/](\d{1,2})[-\/](\d{1,2})$/.exec(value);
            if (!d || !validDate(d[1], d[2], d[3]))
                return fail(Describe + '项必须是正确的日期(如2008-08-08)，请检查！');
        } else if (CharType === 'Y' || CharType === '81') {
            var rate = Precision < 1 ? new RegExp('^([1-9]\\d?|0|100)$')
                : new RegExp('^([1-9]\\d?(\\.\\d{1,' + Precision + '})?|0\\.\\d{1,' + Precision + '}|100)$');
            if (!rate.test(value))
                return fail(Describe + '项必须是0-100以内的数，小数位最多为' + Precision + '位，请检查！');
        } else if (CharType === 'N' && Precision === 0) {
            if (isNaN(Number(value)) || /[.*|+]/.test(value))
                return fail(Describe + '项填写必须输入整数，请检查！');
            if (MaxLength !== 0 && String(Math.abs(Number(value))).length > MaxLength)
                return fail(Describe + '项输入整数长度不能超过' + MaxLength + '，请检查！');
        } else if (CharType === 'N') {
            if (!/^(-?\d+)(\.\d+)?$/.test(value))
                return fail(Describe + '项必须输入数字，请检查！');
            var dot = value.indexOf('.');
            var whole = dot < 0 ? value : value.substr(0, dot);
            var decimals = dot < 0 ? '' : value.substr(dot + 1);
            if ((MaxLength !== 0 && value.replace('.', '').length > MaxLength) || decimals.length > Precision
                || (MaxLength !== 0 && whole.length > MaxLength - Precision))
                return fail(Describe + '项输入数字报错，输入数字整数位：' + (MaxLength - Precision) + '位；小数位：' + Precision
                            + '位；共：' + MaxLength + '位有效数字');
        } else if (CharType === 'SFZ') {
            if (!checkIdcard(value)) {
                setFormItemFocus(item);
                return false;
            }
        } else if (CharType === 'R') {
            if (lbnr !== '' && lbnr.split('|').indexOf(value) < 0)
                return fail(Describe + '输入内容不合法');
        }
        // A fixed length of a number counts its digits.
        if (fixedLength && CharType === 'N' && value.replace(/[-.]/g, '').length !== MaxLength)
            return fail(Describe + '项必须输入' + MaxLength + '位数字，请检查！');
        return restoreFormItem(item);
    } catch (e) {
        alert(Describe + '发生异常错误，请检查！');
        return confirm('忽略' + Describe + '的错误吗？可能会造成数据不完整或者错误！');
    }
}

function restoreFormItem(item) {
    if (item.tagName === 'SELECT') {
        item.style.backgroundColor = '';
    } else {
        item.style.borderLeftColor = item.getAttribute('bl_color') || '';
        item.style.borderRightColor = item.getAttribute('br_color') || '';
        item.style.borderTopColor = item.getAttribute('bt_color') || '';
        item.style.borderBottomColor = item.getAttribute('bb_color') || '';
    }
    return true;
}

function setFormItemFocus(item) {
    if (!item.hasAttribute('bl_color')) {   // saved once: a saved empty colour counts
        item.setAttribute('bl_color', item.style.borderLeftColor || '');
        item.setAttribute('br_color', item.style.borderRightColor || '');
        item.setAttribute('bt_color', item.style.borderTopColor || '');
        item.setAttribute('bb_color', item.style.borderBottomColor || '');
        item.setAttribute('bg_color', item.style.backgroundColor || '');
    }
    if (item.tagName === 'SELECT') {
        item.style.backgroundColor = 'red';
    } else {
        item.style.borderColor = 'red';
    }
    try { item.focus(); } catch (e) { }
}

// Checks the tender's own page script may call. An item is an element, or
// the id or name of one.
function formItem(item) {
    if (typeof item !== 'string') return item || null;
    return document.getElementById(item) || queryElement(item);
}

function isFilled(e) {
    if (!e) return false;
    var type = (e.type || '').toLowerCase();
    if (e.tagName === 'INPUT' && (type === 'radio' || type === 'checkbox')) {
        var group = document.getElementsByName(e.name);
        for (var i = 0; i < group.length; i++)
            if (group[i].checked) return true;
        return false;
    }
    return String(e.value === undefined ? '' : e.value).replace(/^\s+|\s+$/g, '') !== '';
}

function itemList(items) {
    var list = typeof items === 'string' ? items.split(/[|,;]/) : items;
    var out = [];
    for (var i = 0; i < list.length; i++)
        if (list[i] !== '') out.push(formItem(list[i]));
    return out;
}

function checkFormEdit(item, CharType, MaxLength, Precision, DefiniteLengthMark, Describe, lbnr) {
    var e = formItem(item);
    if (!e) {
        alert(Describe + '没有设置对应的输入框');
        return false;
    }
    return checkFormItem(e, CharType, Number(MaxLength || 0), Number(Precision || 0), DefiniteLengthMark, Describe,
                         lbnr || '');
}

// A field that must be filled.
function checkEdit(item, Describe) {
    var e = formItem(item);
    if (!e) {
        alert(Describe + '没有设置对应的输入框');
        return false;
    }
    if (!isFilled(e)) {
        alert(Describe + '不能为空，请检查！');
        setFormItemFocus(e);
        return false;
    }
    return restoreFormItem(e);
}

// A text shown by the page (a label or cell) that must not be empty.
function checkFormLabel(item, Describe) {
    var e = formItem(item);
    var text = e ? String(e.textContent || e.value || '').replace(/^\s+|\s+$/g, '') : '';
    if (text === '') {
        alert(Describe + '不能为空，请检查！');
        return false;
    }
    return true;
}

// extensions: "pdf|doc", ".pdf;.doc" or "*.pdf,*.doc"; none takes any file.
function fileIsMatched(fileName, extensions) {
    var list = String(extensions || '').split(/[|,;\s]+/);
    var name = String(fileName || '').toLowerCase();
    var any = true;
    for (var i = 0; i < list.length; i++) {
        var ext = list[i].replace(/^\*?\.?/, '').toLowerCase();
        if (ext === '') continue;
        any = false;
        if (name.length > ext.length && name.substr(name.length - ext.length - 1) === '.' + ext) return true;
    }
    return any;
}

function checkFile(item, Describe, extensions) {
    var e = formItem(item);
    if (!e || !isFilled(e)) {
        alert(Describe + '不能为空，请检查！');
        if (e) setFormItemFocus(e);
        return false;
    }
    if (!fileIsMatched(e.value, extensions)) {
        alert(Describe + '的文件类型只能是' + extensions + '！');
        setFormItemFocus(e);
        return false;
    }
    return restoreFormItem(e);
}

function CheckTextarea(item, MaxLength, Describe) {
    var e = formItem(item);
    var max = Number(MaxLength || 0);
    if (e && max !== 0 && byteLength(String(e.value)) > max) {
        alert(Describe + '超过最大长度，允许的最大长度是' + max + '个字符(' + max / 2 + '个汉字)！');
        setFormItemFocus(e);
        return false;
    }
    return true;
}

// Fields that are filled all together or not at all.
function checkNotEmptySameTime(items, Describe) {
    var list = itemList(items), filled = 0, firstEmpty = null;
    for (var i = 0; i < list.length; i++) {
        if (isFilled(list[i])) filled++;
        else if (!firstEmpty) firstEmpty = list[i];
    }
    if (filled > 0 && filled < list.length) {
        alert(Describe + '必须同时填写！');
        if (firstEmpty) setFormItemFocus(firstEmpty);
        return false;
    }
    return true;
}

// Fields of which at most one is filled.
function checkWriteOneSameTime(items, Describe) {
    var list = itemList(items), filled = [];
    for (var i = 0; i < list.length; i++)
        if (isFilled(list[i])) filled.push(list[i]);
    if (filled.length > 1) {
        alert(Describe + '只能填写其中一项！');
        setFormItemFocus(filled[1]);
        return false;
    }
    return true;
}

function removeSpace(s) { return String(s).replace(/\s+/g, ''); }
// Full-width forms and the ideographic space.
function haveQuanjiao(s) { return /[\u3000\uFF01-\uFF5E\uFFE0-\uFFE6]/.test(String(s)); }
function getDelLeftZeroStr(s) {
    var r = String(s).replace(/^0+/, '');
    return r === '' || r.charAt(0) === '.' ? '0' + r : r;
}
function CheckEamil(s) { return /^[\w.+-]+@[\w-]+(\.[\w-]+)+$/.test(String(s)); }
function CheckMobile(s) { return /^1\d{10}$/.test(String(s)); }
function isPhone(s) { return /^(\d{3,4}-?)?\d{7,8}(-\d{1,6})?$/.test(String(s)); }

if (window.jQuery)
    jQuery(document).on('click', '#test', function () { checkForm(); });
