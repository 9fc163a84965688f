# Script mode: writes INPUT to OUTPUT with CR LF line ends and @PROJECT_VERSION@
# filled in from VERSION, so that every Windows editor shows the text right.
#   cmake -DINPUT=... -DOUTPUT=... -DVERSION=... -P crlf-text.cmake
set(PROJECT_VERSION "${VERSION}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY NEWLINE_STYLE CRLF)
