/*
 * Lets the rest of the program write ordinary GTK and WebKitGTK calls while each one goes through
 * a table filled at run time. One list of names feeds the table type, and one macro per name
 * further down turns each use of that name into a member of the table that functions() returns.
 * The order matters: load() has to succeed before any of these names is used, which is why
 * WebKitPage::start calls it ahead of gtk_init_check and create goes through start first. The
 * macros rewrite plain identifiers, so they also reach calls hidden in the libraries' own macros,
 * such as casts and error domains.
 */
#pragma once

// The browser engine (WebKitGTK with GTK, GDK, JavaScriptCore and libsoup), opened when the
// first web page is started rather than linked: its libraries (about 170 with their
// dependencies) would otherwise be loaded, relocated and kept resident by every start.
// Include this header last, after every other header: from here on each name below
// stands for the loaded function of that name.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <base/FunctionTable.hpp>

#include <string>

// The functions of WebKitGTK, GTK, GDK, JavaScriptCore, libsoup and GLib that the program
// calls. GLib comes with the browser engine too: linking it would load GLib, GObject, GIO
// and theirs (mount, blkid, SELinux, PCRE) into every start for the web view's sake alone.
#define QUILLABY_WEBKIT_FUNCTIONS(X)                                                               \
    X(g_bytes_new)                                                                                 \
    X(g_bytes_unref)                                                                               \
    X(g_cancellable_cancel)                                                                        \
    X(g_cancellable_new)                                                                           \
    X(g_error_free)                                                                                \
    X(g_free)                                                                                      \
    X(g_get_monotonic_time)                                                                        \
    X(g_io_error_quark)                                                                            \
    X(g_main_context_iteration)                                                                    \
    X(g_object_new)                                                                                \
    X(g_object_ref)                                                                                \
    X(g_object_ref_sink)                                                                           \
    X(g_object_unref)                                                                              \
    X(g_resolver_error_quark)                                                                      \
    X(g_signal_connect_data)                                                                       \
    X(g_tls_error_quark)                                                                           \
    X(g_type_check_instance_cast)                                                                  \
    X(g_type_check_instance_is_a)                                                                  \
    X(g_usleep)                                                                                    \
    X(gdk_display_get_default_seat)                                                                \
    X(gdk_event_free)                                                                              \
    X(gdk_event_new)                                                                               \
    X(gdk_event_set_device)                                                                        \
    X(gdk_seat_get_pointer)                                                                        \
    X(gdk_window_get_display)                                                                      \
    X(gdk_window_get_type)                                                                         \
    X(gtk_container_add)                                                                           \
    X(gtk_container_get_type)                                                                      \
    X(gtk_init_check)                                                                              \
    X(gtk_offscreen_window_new)                                                                    \
    X(gtk_widget_destroy)                                                                          \
    X(gtk_widget_event)                                                                            \
    X(gtk_widget_get_type)                                                                         \
    X(gtk_widget_get_window)                                                                       \
    X(gtk_widget_set_size_request)                                                                 \
    X(gtk_widget_show_all)                                                                         \
    X(gtk_widget_size_allocate)                                                                    \
    X(gtk_window_get_type)                                                                         \
    X(gtk_window_resize)                                                                           \
    X(gtk_window_set_default_size)                                                                 \
    X(jsc_value_is_boolean)                                                                        \
    X(jsc_value_is_number)                                                                         \
    X(jsc_value_is_string)                                                                         \
    X(jsc_value_to_string)                                                                         \
    X(soup_message_headers_replace)                                                                \
    X(webkit_navigation_action_get_navigation_type)                                                \
    X(webkit_navigation_action_get_request)                                                        \
    X(webkit_navigation_action_is_redirect)                                                        \
    X(webkit_navigation_policy_decision_get_navigation_action)                                     \
    X(webkit_navigation_policy_decision_get_type)                                                  \
    X(webkit_network_error_quark)                                                                  \
    X(webkit_policy_decision_get_type)                                                             \
    X(webkit_policy_decision_ignore)                                                               \
    X(webkit_policy_decision_use)                                                                  \
    X(webkit_policy_error_quark)                                                                   \
    X(webkit_settings_new)                                                                         \
    X(webkit_settings_set_enable_javascript)                                                       \
    X(webkit_settings_set_hardware_acceleration_policy)                                            \
    X(webkit_settings_set_javascript_can_open_windows_automatically)                               \
    X(webkit_uri_request_get_http_headers)                                                         \
    X(webkit_uri_request_get_http_method)                                                          \
    X(webkit_uri_request_get_uri)                                                                  \
    X(webkit_uri_request_new)                                                                      \
    X(webkit_uri_response_get_mime_type)                                                           \
    X(webkit_web_context_new_ephemeral)                                                            \
    X(webkit_web_resource_get_response)                                                            \
    X(webkit_web_view_can_go_back)                                                                 \
    X(webkit_web_view_can_go_forward)                                                              \
    X(webkit_web_view_evaluate_javascript)                                                         \
    X(webkit_web_view_evaluate_javascript_finish)                                                  \
    X(webkit_web_view_get_main_resource)                                                           \
    X(webkit_web_view_get_snapshot)                                                                \
    X(webkit_web_view_get_snapshot_finish)                                                         \
    X(webkit_web_view_get_type)                                                                    \
    X(webkit_web_view_get_uri)                                                                     \
    X(webkit_web_view_go_back)                                                                     \
    X(webkit_web_view_go_forward)                                                                  \
    X(webkit_web_view_is_loading)                                                                  \
    X(webkit_web_view_load_bytes)                                                                  \
    X(webkit_web_view_load_request)                                                                \
    X(webkit_web_view_load_uri)                                                                    \
    X(webkit_web_view_reload)                                                                      \
    X(webkit_web_view_stop_loading)

namespace ui::webkit {

// The list passed here must agree with the macros at the end of the header. A name in the list
// without its macro would still refer to the library's own symbol, which the program does not
// link; a macro without its list entry would name a member that the table does not have.
QUILLABY_FUNCTION_TABLE(QUILLABY_WEBKIT_FUNCTIONS)

// Opens the libraries on first call (any thread); false, with the reason, when they
// cannot be opened or lack a function. Later calls answer the first one's result.
bool load(std::string* reason = nullptr);

// The functions, once load has succeeded. Calling one before that is a programming error
// and ends the program with the reason.
Functions const& functions();

}

// GLib's headers make some of these macros of their own (adding the argument's type to
// the answer); the loaded function takes their place.
#undef g_free
#undef g_object_ref
#undef g_object_ref_sink
// The name inside the parentheses is not expanded again, because the preprocessor leaves a macro
// alone within its own expansion, so it reaches the table's member. A library header read after
// this point would have its declarations rewritten the same way and fail to compile. GLib copies
// the bytes handed to this function, so loadData's caller may release its buffer once the call
// returns.
#define g_bytes_new (ui::webkit::functions().g_bytes_new)
#define g_bytes_unref (ui::webkit::functions().g_bytes_unref)
// Cancelling does not drop the callback of a snapshot under way: it still arrives, with an error,
// and must free the weak holder it was given.
#define g_cancellable_cancel (ui::webkit::functions().g_cancellable_cancel)
#define g_cancellable_new (ui::webkit::functions().g_cancellable_new)
// Takes no null pointer, so callers test the error first.
#define g_error_free (ui::webkit::functions().g_error_free)
// Some GLib headers define g_free as a macro that may call g_free_sized, which is not in the
// table; hence the #undef above.
#define g_free (ui::webkit::functions().g_free)
// Microseconds on a clock that wall-clock changes do not move. The limits in WebKitPage.cpp use
// the same unit: 1,000,000 / 5 gives 200,000 (0.2 s) for an idle load, and 1,000,000 * 3 / 10
// gives 300,000 (0.3 s) after a released finger.
#define g_get_monotonic_time (ui::webkit::functions().g_get_monotonic_time)
// Reached through G_IO_ERROR. An error code means something only within its domain, so mapError
// compares domains before it looks at codes.
#define g_io_error_quark (ui::webkit::functions().g_io_error_quark)
// With FALSE it does not block, and it answers whether anything was dispatched. pollGLib stops at
// the first idle turn or after 200 turns, so a steady stream of events cannot hold the run loop
// for good.
#define g_main_context_iteration (ui::webkit::functions().g_main_context_iteration)
// Variadic: the property names and values must end with a null pointer. The web view is made this
// way because its context can be set only during construction.
#define g_object_new (ui::webkit::functions().g_object_new)
// Without GLib's typed macro the answer is a plain gpointer, so C++ callers cast it back, as in
// GDK_WINDOW(g_object_ref(window)).
#define g_object_ref (ui::webkit::functions().g_object_ref)
// A new widget starts with a floating reference. Sinking it before gtk_container_add makes it the
// page's own, so the view outlives the destruction of its window until the page lets go.
#define g_object_ref_sink (ui::webkit::functions().g_object_ref_sink)
#define g_object_unref (ui::webkit::functions().g_object_unref)
#define g_resolver_error_quark (ui::webkit::functions().g_resolver_error_quark)
// The destroy notifier passed here frees each handler's weak holder when the handler is
// disconnected, so the holder lasts exactly as long as the handler can run.
#define g_signal_connect_data (ui::webkit::functions().g_signal_connect_data)
#define g_tls_error_quark (ui::webkit::functions().g_tls_error_quark)
// Behind the cast macros such as GTK_WIDGET and WEBKIT_WEB_VIEW. A mismatch logs a warning but
// still returns the pointer, so a cast is no test of the type.
#define g_type_check_instance_cast (ui::webkit::functions().g_type_check_instance_cast)
#define g_type_check_instance_is_a (ui::webkit::functions().g_type_check_instance_is_a)
// evaluateScript sleeps 200 microseconds after each idle turn; without that its wait would keep a
// processor core busy.
#define g_usleep (ui::webkit::functions().g_usleep)
#define gdk_display_get_default_seat (ui::webkit::functions().gdk_display_get_default_seat)
// Also releases the window stored in the event, which is why sendPointer takes a reference before
// storing it.
#define gdk_event_free (ui::webkit::functions().gdk_event_free)
#define gdk_event_new (ui::webkit::functions().gdk_event_new)
// An event made by hand carries no device, so sendPointer finds the pointer by going from window
// to display to seat.
#define gdk_event_set_device (ui::webkit::functions().gdk_event_set_device)
#define gdk_seat_get_pointer (ui::webkit::functions().gdk_seat_get_pointer)
#define gdk_window_get_display (ui::webkit::functions().gdk_window_get_display)
#define gdk_window_get_type (ui::webkit::functions().gdk_window_get_type)
#define gtk_container_add (ui::webkit::functions().gtk_container_add)
#define gtk_container_get_type (ui::webkit::functions().gtk_container_get_type)
// Reports failure where gtk_init would end the program, which lets start() fall back to keeping
// pages as documents. It has to come before any widget is made.
#define gtk_init_check (ui::webkit::functions().gtk_init_check)
#define gtk_offscreen_window_new (ui::webkit::functions().gtk_offscreen_window_new)
// Destroying the window also takes apart the view inside it; the page's own reference keeps the
// view's memory valid until the unref that follows.
#define gtk_widget_destroy (ui::webkit::functions().gtk_widget_destroy)
#define gtk_widget_event (ui::webkit::functions().gtk_widget_event)
#define gtk_widget_get_type (ui::webkit::functions().gtk_widget_get_type)
// Null until the widget is realized; sendPointer then drops the event.
#define gtk_widget_get_window (ui::webkit::functions().gtk_widget_get_window)
#define gtk_widget_set_size_request (ui::webkit::functions().gtk_widget_set_size_request)
#define gtk_widget_show_all (ui::webkit::functions().gtk_widget_show_all)
#define gtk_widget_size_allocate (ui::webkit::functions().gtk_widget_size_allocate)
#define gtk_window_get_type (ui::webkit::functions().gtk_window_get_type)
// Sizes come from pixels(), which rounds and never goes below 1: 0 points gives 1, while 99.6 and
// 100.4 both give 100, so setSize treats a change between those two as none.
#define gtk_window_resize (ui::webkit::functions().gtk_window_resize)
#define gtk_window_set_default_size (ui::webkit::functions().gtk_window_set_default_size)
// Together with the number and string tests this decides what a script may answer: true becomes
// "true" and 1 + 1 becomes "2", but null, undefined and objects leave the answer empty.
#define jsc_value_is_boolean (ui::webkit::functions().jsc_value_is_boolean)
#define jsc_value_is_number (ui::webkit::functions().jsc_value_is_number)
#define jsc_value_is_string (ui::webkit::functions().jsc_value_is_string)
// The string is newly allocated and belongs to the caller, who releases it with g_free.
#define jsc_value_to_string (ui::webkit::functions().jsc_value_to_string)
#define soup_message_headers_replace (ui::webkit::functions().soup_message_headers_replace)
// decidePolicy casts the result straight to WebViewNavigationType, so the two enumerations must
// keep the same numbering.
#define webkit_navigation_action_get_navigation_type                                               \
    (ui::webkit::functions().webkit_navigation_action_get_navigation_type)
#define webkit_navigation_action_get_request                                                       \
    (ui::webkit::functions().webkit_navigation_action_get_request)
// A redirect does not use up ownNavigation, so the delegate is asked about it even in a load that
// the program began.
#define webkit_navigation_action_is_redirect                                                       \
    (ui::webkit::functions().webkit_navigation_action_is_redirect)
// Valid for navigation and new-window decisions only; decidePolicy returns before this call for a
// response decision.
#define webkit_navigation_policy_decision_get_navigation_action                                    \
    (ui::webkit::functions().webkit_navigation_policy_decision_get_navigation_action)
#define webkit_navigation_policy_decision_get_type                                                 \
    (ui::webkit::functions().webkit_navigation_policy_decision_get_type)
#define webkit_network_error_quark (ui::webkit::functions().webkit_network_error_quark)
#define webkit_policy_decision_get_type (ui::webkit::functions().webkit_policy_decision_get_type)
// Decision's destructor calls this when no answer was given, so a callback dropped unanswered
// refuses the navigation instead of leaving the engine waiting.
#define webkit_policy_decision_ignore (ui::webkit::functions().webkit_policy_decision_ignore)
#define webkit_policy_decision_use (ui::webkit::functions().webkit_policy_decision_use)
#define webkit_policy_error_quark (ui::webkit::functions().webkit_policy_error_quark)
#define webkit_settings_new (ui::webkit::functions().webkit_settings_new)
#define webkit_settings_set_enable_javascript                                                      \
    (ui::webkit::functions().webkit_settings_set_enable_javascript)
#define webkit_settings_set_hardware_acceleration_policy                                           \
    (ui::webkit::functions().webkit_settings_set_hardware_acceleration_policy)
#define webkit_settings_set_javascript_can_open_windows_automatically                              \
    (ui::webkit::functions().webkit_settings_set_javascript_can_open_windows_automatically)
// May be null for a request that is not HTTP, so loadRequest tests it before setting headers.
#define webkit_uri_request_get_http_headers                                                        \
    (ui::webkit::functions().webkit_uri_request_get_http_headers)
#define webkit_uri_request_get_http_method                                                         \
    (ui::webkit::functions().webkit_uri_request_get_http_method)
#define webkit_uri_request_get_uri (ui::webkit::functions().webkit_uri_request_get_uri)
#define webkit_uri_request_new (ui::webkit::functions().webkit_uri_request_new)
#define webkit_uri_response_get_mime_type                                                          \
    (ui::webkit::functions().webkit_uri_response_get_mime_type)
#define webkit_web_context_new_ephemeral (ui::webkit::functions().webkit_web_context_new_ephemeral)
#define webkit_web_resource_get_response (ui::webkit::functions().webkit_web_resource_get_response)
#define webkit_web_view_can_go_back (ui::webkit::functions().webkit_web_view_can_go_back)
#define webkit_web_view_can_go_forward (ui::webkit::functions().webkit_web_view_can_go_forward)
// The script's length is passed along, so it need not end in a null character. The callback holds
// its own share of the answer, so one that arrives after the timeout still writes to live memory.
#define webkit_web_view_evaluate_javascript                                                        \
    (ui::webkit::functions().webkit_web_view_evaluate_javascript)
#define webkit_web_view_evaluate_javascript_finish                                                 \
    (ui::webkit::functions().webkit_web_view_evaluate_javascript_finish)
// May be null, as may the resource's response; loadChanged then reports an empty MIME type.
#define webkit_web_view_get_main_resource                                                          \
    (ui::webkit::functions().webkit_web_view_get_main_resource)
// Asynchronous, with one snapshot at a time per page: a request made while pictureInFlight is set
// only raises pictureWanted, and a later poll takes it up.
#define webkit_web_view_get_snapshot (ui::webkit::functions().webkit_web_view_get_snapshot)
// The surface returned belongs to the caller, so snapshotTaken either stores it or destroys it on
// every path.
#define webkit_web_view_get_snapshot_finish                                                        \
    (ui::webkit::functions().webkit_web_view_get_snapshot_finish)
#define webkit_web_view_get_type (ui::webkit::functions().webkit_web_view_get_type)
// May be null before anything is loaded; text() turns that into an empty string.
#define webkit_web_view_get_uri (ui::webkit::functions().webkit_web_view_get_uri)
#define webkit_web_view_go_back (ui::webkit::functions().webkit_web_view_go_back)
#define webkit_web_view_go_forward (ui::webkit::functions().webkit_web_view_go_forward)
// Polled to end waits for navigations that load nothing. If the view is first seen idle at 1.00 s,
// a poll at 1.15 s keeps loadMark and one at 1.21 s drops it, being past the 0.2 s limit.
#define webkit_web_view_is_loading (ui::webkit::functions().webkit_web_view_is_loading)
// loadData passes null for an empty encoding or base URL, but "text/html" for an empty MIME type.
#define webkit_web_view_load_bytes (ui::webkit::functions().webkit_web_view_load_bytes)
#define webkit_web_view_load_request (ui::webkit::functions().webkit_web_view_load_request)
// Used when the delegate allows a new window: the engine's own request is refused, ownNavigation
// is set, and the address loads in the one view without a second question.
#define webkit_web_view_load_uri (ui::webkit::functions().webkit_web_view_load_uri)
#define webkit_web_view_reload (ui::webkit::functions().webkit_web_view_reload)
// The page's destructor sets closed before this call, so signals raised by the stopped load find a
// closed page and notify nobody.
#define webkit_web_view_stop_loading (ui::webkit::functions().webkit_web_view_stop_loading)
