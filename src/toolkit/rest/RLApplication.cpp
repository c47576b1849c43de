/*
 * Keeps the program's application object in base::Installed for the toolkit to ask for, and builds
 * the error that reports a resource out of reach, with its URL in the message.
 */
#include <base/SharedInstance.hpp>
#include <toolkit/rest/RLApplication.hpp>
#include <toolkit/rest/RLError.hpp>

#include <foundation/Format.hpp>

namespace toolkit::rest {

RLApplication* RLApplication::shared() {
    return base::Installed<RLApplication>::current();
}

void RLApplication::setShared(RLApplication* application) {
    base::Installed<RLApplication>::install(application);
}

foundation::URLError RLUnreachableResourceError(std::string const& url) {
    return foundation::URLError::withDomain(RLErrorDomain, RLRequestBaseURLOfflineError,
        foundation::format("The client is unable to contact the resource at %@", url));
}

}
