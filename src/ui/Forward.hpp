/*
 * Names the ui classes so that headers can hold pointers and references to them without including
 * their definitions, which also lets two classes refer to each other. Code that creates one, calls
 * its methods or needs its size must include that class's own header. EdgeInsets is declared with
 * struct, the others with class.
 */
#pragma once

namespace ui {

class Application;
class ApplicationDelegate;
class ApplicationRunner;
class Event;
class Responder;
class Screen;
class Touch;
class TouchScript;
class TouchSet;
class View;
class Window;

// Controllers and composite views.
class ActionSheet;
class AlertView;
class BarButtonItem;
class ButtonPanel;
class MailComposeViewController;
class MoviePlayerController;
class MoviePlayerViewController;
class NavigationBar;
class NavigationController;
class NavigationItem;
class ScrollView;
class TabBarController;
class TableView;
class TableViewCell;
class TableViewController;
class TextField;
class Toolbar;
class ViewController;
class WebView;

// Appearance, drawing, animations and controls.
class ActivityIndicatorView;
class Animator;
class BasicAnimation;
class Button;
class Color;
class Control;
class GraphicsContext;
class Image;
class ImageView;
class KeyframeAnimation;
class Label;
class Layer;
class LayerAnimation;
class ProgressView;
class SegmentedControl;
class Switch;
class ViewTextLayout;
class TimingFunction;
class Transition;
struct EdgeInsets;

}
