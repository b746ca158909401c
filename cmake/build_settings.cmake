# The product's build settings (cache variables, kept until set again) and their checks.
# Included before anything else is configured, so that a refused value stops the
# configuration at once, with one message naming the setting, the value and the rule.

set(ORVELUND_DEFAULT_VERSION "1.0.0")
set(ORVELUND_PAYLOAD_DIR "" CACHE PATH
    "Payload folder packed into the installer (empty: the demo payload this build makes)")
set(ORVELUND_VERSION "${ORVELUND_DEFAULT_VERSION}" CACHE STRING
    "Product version: the version block and the installed-programs record")
if(ORVELUND_VERSION STREQUAL "") # `make VERSION=`: back to the default
    set_property(CACHE ORVELUND_VERSION PROPERTY VALUE "${ORVELUND_DEFAULT_VERSION}")
endif()
set(orvelund_default_product_website_url "https://orvelund.example/")
set(orvelund_default_game_server_address "https://game.orvelund.example")
set(orvelund_default_content_server_address "https://cdn.orvelund.example")
set(product_website_url "${orvelund_default_product_website_url}" CACHE STRING
    "The product's web site, shown in the installed-programs list")
set(game_server_address "${orvelund_default_game_server_address}" CACHE STRING
    "Game server address shown on the setup screen")
set(content_server_address "${orvelund_default_content_server_address}" CACHE STRING
    "Content server address shown on the setup screen")
set(ORVELUND_SIGN_CERT "" CACHE FILEPATH
    "PKCS#12 (.pfx) code-signing certificate; empty: the installer is not signed")
set(ORVELUND_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the certificate's password")
set(ORVELUND_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server for the signature (optional)")
set(ORVELUND_SOURCE_DATE_EPOCH "" CACHE STRING
    "Time stamp of the product's executables, in seconds since 1970 (SOURCE_DATE_EPOCH); empty: 0")

# orvelund_refuse_setting(<setting> <how to set it> <default> <rule>...)
# Stops the configuration. The two lines of the message are printed unwrapped, each
# marked "orvelund-settings: " for scripts/build, which shows them as the build's last lines.
function(orvelund_refuse_setting name how default)
    string(CONCAT rule ${ARGN})
    message(NOTICE "orvelund-settings: ${name} is \"${${name}}\": ${rule}")
    message(NOTICE "orvelund-settings: Set it with ${how}; the default is ${default}.")
    message(FATAL_ERROR "build setting ${name} refused")
endfunction()

# An https:// address with a host: letters, digits and '-' in dot-separated labels, then an
# optional :port (1-65535) and an optional path of URL characters. No quotes, backslashes,
# spaces, control characters or ';' (which the build cannot pass on).
# orvelund_check_address(<setting> <how to set it> <default>)
function(orvelund_check_address name how default)
    set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
    set(path_chars "A-Za-z0-9._~!$&()*+,=:@%/?#-")
    set(value "${${name}}")
    set(ok FALSE)
    if(value MATCHES "^https://${label}(\\.${label})*(:([0-9]+))?(/[${path_chars}]*)?$")
        set(ok TRUE)
        if(value MATCHES "^https://[^/:]+:([0-9]+)")
            string(LENGTH "${CMAKE_MATCH_1}" digits)
            if(digits GREATER 5 OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_1 GREATER 65535)
                set(ok FALSE)
            endif()
        endif()
    endif()
    if(NOT ok)
        orvelund_refuse_setting(${name} "${how}" "${default}"
            "not an https:// address with a host (letters, digits, '-' and '.'), an optional "
            ":port and an optional /path, without quotes, backslashes, spaces, semicolons or control "
            "characters")
    endif()
endfunction()

# orvelund_version_parts(<version> <out list>): empty list when the version is refused.
function(orvelund_version_parts version out)
    set(parts "")
    # Plain decimal numbers: a leading zero ("08", "1.010") would be read as octal by the
    # resource compiler, and the version block would differ from the registered version.
    if(version MATCHES "^(0|[1-9][0-9]*)(\\.(0|[1-9][0-9]*))?(\\.(0|[1-9][0-9]*))?(\\.(0|[1-9][0-9]*))?$")
        string(REPLACE "." ";" parts "${version}")
        foreach(part ${parts})
            string(LENGTH "${part}" digits)
            if(digits GREATER 5 OR part GREATER 65535)
                set(parts "")
                break()
            endif()
        endforeach()
    endif()
    set(${out} "${parts}" PARENT_SCOPE)
endfunction()

foreach(setting product_website_url game_server_address content_server_address)
    orvelund_check_address(${setting} "ORVELUND_CMAKE_ARGS='-D${setting}=<address>' make"
        "${orvelund_default_${setting}}")
endforeach()
orvelund_version_parts("${ORVELUND_VERSION}" version_parts)
if(NOT version_parts)
    orvelund_refuse_setting(ORVELUND_VERSION "make VERSION=<version> (make VERSION= for the default)"
        "${ORVELUND_DEFAULT_VERSION}"
        "a version is one to four numbers from 0 to 65535 without leading zeros (a leading zero reads as octal), separated by dots (1.2.3)")
endif()
string(LENGTH "${ORVELUND_SOURCE_DATE_EPOCH}" epoch_digits)
if(NOT ORVELUND_SOURCE_DATE_EPOCH MATCHES "^[0-9]*$" OR epoch_digits GREATER 10 OR
   (epoch_digits EQUAL 10 AND ORVELUND_SOURCE_DATE_EPOCH STRGREATER "4294967295"))
    orvelund_refuse_setting(ORVELUND_SOURCE_DATE_EPOCH "SOURCE_DATE_EPOCH=<seconds> make" "empty (0)"
        "a time stamp is a whole number of seconds since 1970, at most 4294967295")
endif()
if(ORVELUND_SIGN_CERT OR ORVELUND_SIGN_PASSWORD_FILE)
    set(sign_how "make SIGN_CERT=<file.pfx> SIGN_PASSWORD_FILE=<file> (both empty: not signed)")
    foreach(name ORVELUND_SIGN_CERT ORVELUND_SIGN_PASSWORD_FILE)
        if(NOT ${name})
            orvelund_refuse_setting(${name} "${sign_how}" "empty"
                "signing needs both the certificate and its password file")
        endif()
        if(NOT IS_ABSOLUTE "${${name}}" OR IS_DIRECTORY "${${name}}" OR NOT EXISTS "${${name}}")
            orvelund_refuse_setting(${name} "${sign_how}" "empty" "no such file")
        endif()
    endforeach()
    find_program(ORVELUND_OSSLSIGNCODE osslsigncode)
    if(NOT ORVELUND_OSSLSIGNCODE)
        orvelund_refuse_setting(ORVELUND_SIGN_CERT "${sign_how}" "empty"
            "signing needs osslsigncode, which is not installed (scripts/bootstrap installs it)")
    endif()
    # Time-stamp servers commonly answer over http:// (their answer is signed).
    if(ORVELUND_SIGN_TIMESTAMP_URL AND NOT ORVELUND_SIGN_TIMESTAMP_URL MATCHES "^https?://[^ \\\"';]+$")
        orvelund_refuse_setting(ORVELUND_SIGN_TIMESTAMP_URL "make SIGN_TIMESTAMP_URL=<address>"
            "empty (no time stamp)" "not an http:// or https:// address without spaces or quotes")
    endif()
endif()
