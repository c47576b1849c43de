/*
 * Fills a button's fields from JSON or from a keyed archive, builds the platform button from them
 * on demand and passes its taps on. Both sources send the font size through setFontSize, which
 * bounds it. A title decides the look: with one, the button is drawn from text, font and colours;
 * without one, from an image, decoded from held bytes or downloaded once button() is first called.
 * The download callbacks gather bytes in imageData_ and fit the built button to the decoded image.
 * encodeWithCoder writes those bytes, so a later launch can show the image without a request.
 */
#include <ads/meridian/MERJSONVideoButton.hpp>

#include <ads/meridian/MERColor.hpp>
#include <ads/meridian/MERValues.hpp>
#include <foundation/Format.hpp>
#include <foundation/KeyedArchiver.hpp>
#include <foundation/KeyedUnarchiver.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/URLRequest.hpp>
#include <graphics/Font.hpp>
#include <graphics/StringDrawing.hpp>
#include <ui/Button.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ads::meridian {

namespace {

constexpr float defaultFontSize = 10;

// A number of the ad's JSON that places or times the button: one that is not finite
// (a run of digits past a float's range reads as infinity) counts as absent.
float finiteOf(base::Value const& value, float absent) {
    float number = floatOf(value, absent);
    return std::isfinite(number) ? number : absent;
}

// The channels go in as red, green, blue, alpha, and colorFromArchive reads them back by position,
// so the order must change in both or neither.
base::Value archivedColor(ui::Color color) {
    auto channels = base::Array::create();
    for (float channel : {color.red(), color.green(), color.blue(), color.alpha()})
        channels->add(double(channel));
    return channels;
}

std::optional<ui::Color> colorFromArchive(base::Value const& value) {
    auto const* channels = value.array();
    // Anything but an array of exactly four entries gives no colour, and initWithCoder then takes
    // its default.
    if (!channels || channels->size() != 4)
        return std::nullopt;
    auto const& c = channels->values();
    return ui::Color::colorWithRed(
        c[0].floatValue(), c[1].floatValue(), c[2].floatValue(), c[3].floatValue());
}

}

MERJSONVideoButton::MERJSONVideoButton()
    : buttonFont_(graphics::Font::systemFontOfSize(defaultFontSize)) {
}

float MERJSONVideoButton::usableFontSize(float size) {
    // The finite test is needed beside the sign test: NaN <= 0 is false, so NaN would pass on and
    // std::min would return it. Thus 0, -3, NaN and infinity give 10, 12.5 stays, and 200 becomes
    // 144.
    if (!std::isfinite(size) || size <= 0)
        return defaultFontSize;
    return std::min(size, MaximumFontSize);
}

void MERJSONVideoButton::setFontSize(float size) {
    fontSize_ = usableFontSize(size);
    // A font that cannot be made leaves the one the button has: it always has one
    // while the system font exists.
    if (auto font = graphics::Font::systemFontOfSize(fontSize_))
        buttonFont_ = std::move(font);
    else if (!buttonFont_)
        buttonFont_ = graphics::Font::systemFontOfSize(defaultFontSize);
}

MERJSONVideoButton::~MERJSONVideoButton() {
    // The connection has this object as its delegate. The reference is cleared when a download
    // finishes or fails, so one still held here belongs to a download that has done neither.
    if (imageConnection_)
        imageConnection_->cancel();
}

void MERJSONVideoButton::registerCoding() {
    static std::once_flag registered;
    // The JSON path calls this for each button; the first call registers the class and later ones
    // do nothing. initWithCoder does not call it.
    std::call_once(registered,
        [] { foundation::Coding::registerClass<MERJSONVideoButton>("MERJSONVideoButton"); });
}

base::Ref<MERJSONVideoButton> MERJSONVideoButton::initWithJSONButton(base::Value const& json) {
    registerCoding();
    auto button = base::make<MERJSONVideoButton>();
    auto const* fields = json.dictionary();
    // JSON that is not an object still gives a button, with the member defaults, rather than null.
    if (!fields)
        return button;
    auto field
        = [&](std::string_view key) -> base::Value const& { return fields->objectForKey(key); };
    button->imageURL_ = textOf(field("image"));
    button->tapURL_ = textOf(field("url"));
    if (field("activity").isArray())
        button->activity_ = field("activity");
    button->xLocation_ = finiteOf(field("x-location"), 0);
    button->yLocation_ = finiteOf(field("y-location"), 0);
    // Without an opacity object the member defaults of 1 stay. With one, a missing key counts as
    // 0: a lone start of 0.5 gives start 0.5, end 0 and fade duration 0.
    if (auto const* opacity = field("opacity").dictionary()) {
        button->startOpacity_ = finiteOf(opacity->objectForKey("start"), 0);
        button->endOpacity_ = finiteOf(opacity->objectForKey("end"), 0);
        button->fadeDuration_ = finiteOf(opacity->objectForKey("fadeDuration"), 0);
    }
    button->appearanceDelay_ = finiteOf(field("appearanceDelay"), 0);
    button->inactivityTimeout_ = finiteOf(field("inactivityTimeout"), 0);
    button->title_ = textOf(field("title"));
    button->component_ = textOf(field("component")).value_or("");
    // Text that cannot be read as a colour gives the same black as a missing field.
    if (auto text = textOf(field("buttonColor")))
        button->buttonColor_ = colorFromString(*text).value_or(ui::Color::blackColor());
    if (auto text = textOf(field("textColor")))
        button->textColor_ = colorFromString(*text).value_or(ui::Color::whiteColor());
    button->buttonWidth_ = finiteOf(field("width"), 0);
    button->buttonHeight_ = finiteOf(field("height"), 0);
    // Plain floatOf is enough here, since setFontSize handles infinity itself; an absent size
    // arrives as 0 and becomes 10.
    button->setFontSize(floatOf(field("fontSize"), 0));
    return button;
}

std::optional<ui::Color> MERJSONVideoButton::colorFromString(std::string_view text) {
    // The namespace must be spelled out: the bare name would find this member first and call
    // itself without end.
    return meridian::colorFromString(text);
}

float MERJSONVideoButton::fontSize() const {
    return fontSize_;
}

ui::Button& MERJSONVideoButton::button() {
    if (generatedButton_)
        return *generatedButton_;
    generatedButton_ = ui::Button::create();
    auto& button = *generatedButton_;
    if (title_) {
        graphics::Size size {buttonWidth_, buttonHeight_};
        // One zero dimension discards both: a width of 120 with a height of 0 takes width and
        // height from the measured title.
        if ((size.width == 0 || size.height == 0) && buttonFont_)
            size = graphics::sizeWithFont(*title_, *buttonFont_);
        button.setFrame({{xLocation_, yLocation_}, size});
        for (unsigned state :
            {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected}) {
            button.setTitle(*title_, state);
            button.setTitleColor(textColor_, state);
        }
        if (buttonFont_)
            button.titleLabel()->setFont(buttonFont_);
        button.setBackgroundColor(buttonColor_);
    } else {
        // Held bytes are tried before the network. If they do not decode and there is an image
        // URL, the branch below drops them and downloads afresh.
        if (!image_ && !imageData_.empty())
            image_ = ui::Image::imageWithData(imageData_);
        if (image_) {
            button.setFrame({{xLocation_, yLocation_}, image_->size()});
            applyImage();
        } else if (imageURL_) {
            imageData_.clear();
            // The caller gets the button before it has a frame or image;
            // connectionDidFinishLoading sets both. The reference is kept so that the destructor
            // can cancel.
            imageConnection_
                = foundation::URLConnection::create(foundation::URLRequest(*imageURL_), this);
        }
        button.setExclusiveTouch(true);
        button.imageView()->setExclusiveTouch(true);
    }
    // Without a tap URL, or with an empty one, no target is added, so touching the platform button
    // neither posts the notification nor reaches the delegate.
    if (tapURL_ && !tapURL_->empty()) {
        button.addTarget(
            this, [this](ui::Control&, ui::Event*) { buttonWasTapped(); },
            ui::ControlEvents::TouchUpInside);
    }
    return button;
}

// Needs generatedButton_ to be set, as it does not check: button() calls it after creating the
// button, connectionDidFinishLoading after testing for it. Both states get the same image, so a
// press does not change the picture.
void MERJSONVideoButton::applyImage() {
    generatedButton_->setBackgroundImage(image_, ui::ControlState::Normal);
    generatedButton_->setBackgroundImage(image_, ui::ControlState::Highlighted);
}

void MERJSONVideoButton::buttonWasTapped() {
    // The notification goes out even when there is no delegate, and before the delegate is called.
    foundation::NotificationCenter::defaultCenter().postNotification(tappedNotification, this);
    if (delegate_)
        delegate_->jsonVideoButtonWasTapped(*this);
}

bool MERJSONVideoButton::isEqualToVideoButton(MERJSONVideoButton const& other) const {
    if (imageURL_.value_or("") != other.imageURL_.value_or(""))
        return false;
    // An absent tap URL on either side matches whatever the other has, once the images agree. An
    // empty one is compared as text: absent against "x" is equal, "" against "x" is not.
    if (!tapURL_ || !other.tapURL_)
        return true;
    return *tapURL_ == *other.tapURL_;
}

std::string MERJSONVideoButton::animationId() const {
    // Made from the object's address, so it holds for this object's lifetime and must not be
    // stored for another launch.
    return foundation::format("<MERJSONVideoButton : %x>", static_cast<void const*>(this));
}

std::string MERJSONVideoButton::description() const {
    auto text = [](std::optional<std::string> const& value) {
        return value ? base::Value(*value) : base::Value();
    };
    return foundation::format("<MERJSONVideoButton: url = %@, tap = %@, component = %@>",
        text(imageURL_), text(tapURL_), component_);
}

// The image arrives whole: the button shows it when the download ends (a button
// built before that shows none until then, as the ad server expects).
void MERJSONVideoButton::didReceiveResponse(
    foundation::URLConnection&, foundation::URLResponse const&) {
    // A new response starts the bytes over, so that pieces of an earlier one are not joined to it.
    imageData_.clear();
}

void MERJSONVideoButton::didReceiveData(foundation::URLConnection&, base::Bytes const& data) {
    imageData_.insert(imageData_.end(), data.begin(), data.end());
}

void MERJSONVideoButton::connectionDidFinishLoading(foundation::URLConnection&) {
    imageConnection_ = nullptr;
    image_ = ui::Image::imageWithData(imageData_);
    if (!image_) {
        foundation::log(
            "MERSDK: the image of a video button is not an image: %@", imageURL_.value_or(""));
        return;
    }
    if (generatedButton_ && !title_) {
        // The place comes from the JSON and the size from the image; width and height fields count
        // only for titles. An 80 by 30 image at (10, 20) gets the frame (10, 20, 80, 30).
        generatedButton_->setFrame({{xLocation_, yLocation_}, image_->size()});
        applyImage();
    }
}

void MERJSONVideoButton::didFailWithError(foundation::URLConnection&, foundation::URLError const&) {
    imageConnection_ = nullptr;
    // Partial bytes are dropped so that they are neither decoded nor archived. This button does
    // not try again, because button() now returns the one already built.
    imageData_.clear();
}

void MERJSONVideoButton::encodeWithCoder(foundation::KeyedArchiver& coder) {
    // Absent text is stored as an empty Value, not as "", because button() treats a present but
    // empty title as a title and looks for an image only when there is none.
    auto text = [](std::optional<std::string> const& value) {
        return value ? base::Value(*value) : base::Value();
    };
    coder.encodeObject(activity_, "activity");
    coder.encodeObject(text(imageURL_), "imageURL");
    if (!imageData_.empty())
        coder.encodeObject(base::Value(imageData_), "imageData");
    coder.encodeObject(text(tapURL_), "tapURL");
    coder.encodeFloat(xLocation_, "xLocation");
    coder.encodeFloat(yLocation_, "yLocation");
    coder.encodeObject(text(title_), "title");
    coder.encodeObject(archivedColor(buttonColor_), "buttonColor");
    coder.encodeObject(archivedColor(textColor_), "textColor");
    // Despite the key, only the point size is stored, as an object; initWithCoder reads it as one
    // and makes the font again.
    coder.encodeObject(base::Value(double(fontSize_)), "buttonFont");
    coder.encodeFloat(buttonHeight_, "buttonHeight");
    coder.encodeFloat(buttonWidth_, "buttonWidth");
    coder.encodeFloat(startOpacity_, "startOpacity");
    coder.encodeFloat(endOpacity_, "endOpacity");
    coder.encodeFloat(fadeDuration_, "fadeDuration");
    coder.encodeFloat(appearanceDelay_, "appearanceDelay");
    coder.encodeFloat(inactivityTimeout_, "inactivityTimeout");
    coder.encodeObject(base::Value(component_), "component");
}

base::Ref<MERJSONVideoButton> MERJSONVideoButton::initWithCoder(
    foundation::KeyedUnarchiver& coder) {
    auto button = base::make<MERJSONVideoButton>();
    auto text = [&](std::string_view key) { return textOf(coder.decodeObjectForKey(key)); };
    button->activity_ = coder.decodeObjectForKey("activity");
    button->imageURL_ = text("imageURL");
    // The decoded value is kept in a named variable because data points into it and must stay
    // valid while the bytes are copied.
    if (auto const dataValue = coder.decodeObjectForKey("imageData");
        auto const* data = dataValue.data()) {
        button->imageData_ = *data;
        button->image_ = ui::Image::imageWithData(button->imageData_);
    }
    button->tapURL_ = text("tapURL");
    button->xLocation_ = coder.decodeFloatForKey("xLocation");
    button->yLocation_ = coder.decodeFloatForKey("yLocation");
    button->title_ = text("title");
    button->buttonColor_ = colorFromArchive(coder.decodeObjectForKey("buttonColor"))
                               .value_or(ui::Color::blackColor());
    button->textColor_
        = colorFromArchive(coder.decodeObjectForKey("textColor")).value_or(ui::Color::whiteColor());
    // The archived size meets the same limits as one from JSON: 500 becomes 144 and -1 becomes 10.
    button->setFontSize(coder.decodeObjectForKey("buttonFont").floatValue());
    button->buttonHeight_ = coder.decodeFloatForKey("buttonHeight");
    button->buttonWidth_ = coder.decodeFloatForKey("buttonWidth");
    button->startOpacity_ = coder.decodeFloatForKey("startOpacity");
    button->endOpacity_ = coder.decodeFloatForKey("endOpacity");
    button->fadeDuration_ = coder.decodeFloatForKey("fadeDuration");
    button->appearanceDelay_ = coder.decodeFloatForKey("appearanceDelay");
    button->inactivityTimeout_ = coder.decodeFloatForKey("inactivityTimeout");
    button->component_ = text("component").value_or("");
    return button;
}

}
