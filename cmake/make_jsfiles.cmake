# Writes the header of the tender HTML form pages: the head with the meta
# line, jQuery and our form-check script inlined, then "<body>"; lines end
# in CR LF. Run with -DJQUERY=... -DSCRIPT=... -DOUT=...
file(READ ${JQUERY} jquery)
file(READ ${SCRIPT} script)
string(REPLACE "\r\n" "\n" jquery "${jquery}")
string(REPLACE "\r\n" "\n" script "${script}")
string(REGEX REPLACE "\n+$" "" jquery "${jquery}")
string(REGEX REPLACE "\n+$" "" script "${script}")
set(text "<html>\n<head>\n<meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">\n<script type=\"text/javascript\">\n${jquery}\n</script>\n<script type=\"text/javascript\">\n${script}\n</script>\n</head>\n<body>\n")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
