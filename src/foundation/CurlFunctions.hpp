#pragma once

// libcurl, opened when URL loading first needs it rather than linked: libcurl brings
// about twenty libraries (TLS, Kerberos, LDAP, SSH, IDN, HTTP/2) that would otherwise be
// loaded, relocated and kept resident by every start, and its initialisation sets up
// OpenSSL, whether or not anything is ever sent. A program whose servers are not
// configured never needs it. Include this header last, after every other header: from
// here on each name below stands for the loaded function of that name.

#include <curl/curl.h>

#include <base/FunctionTable.hpp>

#include <string>

// The functions of libcurl that URL loading calls.
#define QUILLABY_CURL_FUNCTIONS(X)                                                                 \
    X(curl_easy_cleanup)                                                                           \
    X(curl_easy_init)                                                                              \
    X(curl_easy_pause)                                                                             \
    X(curl_easy_setopt)                                                                            \
    X(curl_easy_strerror)                                                                          \
    X(curl_free)                                                                                   \
    X(curl_getdate)                                                                                \
    X(curl_global_init)                                                                            \
    X(curl_multi_add_handle)                                                                       \
    X(curl_multi_cleanup)                                                                          \
    X(curl_multi_info_read)                                                                        \
    X(curl_multi_init)                                                                             \
    X(curl_multi_perform)                                                                          \
    X(curl_multi_poll)                                                                             \
    X(curl_multi_remove_handle)                                                                    \
    X(curl_multi_timeout)                                                                          \
    X(curl_multi_wakeup)                                                                           \
    X(curl_slist_append)                                                                           \
    X(curl_slist_free_all)                                                                         \
    X(curl_url)                                                                                    \
    X(curl_url_cleanup)                                                                            \
    X(curl_url_get)                                                                                \
    X(curl_url_set)

namespace foundation::curl {

QUILLABY_FUNCTION_TABLE(QUILLABY_CURL_FUNCTIONS)

// Opens libcurl on first call (any thread) and initialises it once; false, with the
// reason, when it cannot be opened or lacks a function. Later calls answer the first
// one's result.
bool load(std::string* reason = nullptr);

// The functions, opened on first call. libcurl is installed with the program, as it was
// linked before: when it cannot be opened, the program ends naming the reason.
Functions const& functions();

// What must end before libcurl and OpenSSL clean up after themselves at exit: whoever
// runs transfers on a thread of its own stops it and ends them. libcurl's initialisation
// registers that clean-up with the exit handlers, so stop is registered right after it
// and runs first, however long after the transfer engine libcurl was opened. Set it
// before libcurl is first used; null to unset. Any thread.
void setStopBeforeCleanup(void (*stop)());

}

// Left out where the table itself is made.
#ifndef QUILLABY_CURL_TABLE_ONLY
// libcurl's header makes curl_easy_setopt a macro of its own (checking the argument's type
// against the option); the loaded function takes its place.
#undef curl_easy_setopt
#define curl_easy_cleanup (foundation::curl::functions().curl_easy_cleanup)
#define curl_easy_init (foundation::curl::functions().curl_easy_init)
#define curl_easy_pause (foundation::curl::functions().curl_easy_pause)
#define curl_easy_setopt (foundation::curl::functions().curl_easy_setopt)
#define curl_easy_strerror (foundation::curl::functions().curl_easy_strerror)
#define curl_free (foundation::curl::functions().curl_free)
#define curl_getdate (foundation::curl::functions().curl_getdate)
#define curl_global_init (foundation::curl::functions().curl_global_init)
#define curl_multi_add_handle (foundation::curl::functions().curl_multi_add_handle)
#define curl_multi_cleanup (foundation::curl::functions().curl_multi_cleanup)
#define curl_multi_info_read (foundation::curl::functions().curl_multi_info_read)
#define curl_multi_init (foundation::curl::functions().curl_multi_init)
#define curl_multi_perform (foundation::curl::functions().curl_multi_perform)
#define curl_multi_poll (foundation::curl::functions().curl_multi_poll)
#define curl_multi_remove_handle (foundation::curl::functions().curl_multi_remove_handle)
#define curl_multi_timeout (foundation::curl::functions().curl_multi_timeout)
#define curl_multi_wakeup (foundation::curl::functions().curl_multi_wakeup)
#define curl_slist_append (foundation::curl::functions().curl_slist_append)
#define curl_slist_free_all (foundation::curl::functions().curl_slist_free_all)
#define curl_url (foundation::curl::functions().curl_url)
#define curl_url_cleanup (foundation::curl::functions().curl_url_cleanup)
#define curl_url_get (foundation::curl::functions().curl_url_get)
#define curl_url_set (foundation::curl::functions().curl_url_set)
#endif
