/*
 * Holds the engine-side launch. It clears leftovers of cut-short writes, connects the sharing
 * networks with the keys from the settings, adds the search paths and starts the first slide's
 * decode. It makes a GL view only when none was given, fixes the design resolution and frame rate,
 * and runs MainLayer's scene. Background and foreground stop and start the director's frames.
 */
#include "app/AppDelegate.h"

#include "screens/MainLayer.h"
#include "share/ShareComponent.h"
#include "share/ShareKeys.h"
#include "share/ShareOutbox.h"

#include "core/AtomicFile.h"
#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLContextAttributes.h"
#include "core/GLView.h"
#include "core/__Dictionary.h"
#include "core/__String.h"
#include "platform/GLViewImpl.h"
#include "rendering/TextureCache.h"

namespace {

// Each pair becomes a string object under its key, in the order given; the created dictionary goes
// straight to connectPlatform.
lark::__Dictionary* textDictionary(std::initializer_list<std::pair<const char*, std::string>> entries) {
    lark::__Dictionary* dictionary = lark::__Dictionary::create();
    for (const auto& entry : entries) {
        dictionary->setObjectForStringKey(lark::__String::create(entry.second), entry.first);
    }
    return dictionary;
}

} // namespace

void AppDelegate::initGLContextAttrs() {
    lark::GLContextAttributes attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    lark::GLView::setContextAttributes(attributes);
}

bool AppDelegate::applicationDidFinishLaunching() {
    // Done before the share setup and the screens can start writing into the same folders.
    removeWriteLeftovers();
    configureSharePlatforms();

    lark::Director* director = lark::Director::getInstance();
    // The paths go in before the intro scene is made, so its pictures are looked for in the
    // writable folder, then its "Layer" folder, then the bundle's "Layer".
    addSearchPaths();
    decodeFirstSlideAhead();
    // A launch controller that made its own view has already set it; only otherwise is a window
    // made here.
    if (!director->getGLView()) {
        if (lark::GLViewImpl* view = lark::GLViewImpl::create("My Game")) {
            director->setGLView(view);
        }
    }
    if (lark::GLView* view = director->getGLView()) {
        view->setDesignResolutionSize(kDesignWidth, kDesignHeight, lark::ResolutionPolicy::FixedWidth);
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60.0);
    director->runWithScene(MainLayer::createScene());
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    lark::Director::getInstance()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground() {
    lark::Director::getInstance()->startAnimation();
}

void AppDelegate::addSearchPaths() {
    lark::FileUtils* files = lark::FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    files->addSearchPath(writable);
    files->addSearchPath(writable + "Layer");
    files->addSearchPath("Layer");
}

void AppDelegate::decodeFirstSlideAhead() {
    if (lark::TextureCache* textures = lark::Director::getInstance()->getTextureCache()) {
        // Only the first slide is decoded ahead; without a texture cache nothing is started.
        textures->decodeAhead(MainLayer::kSlideImages[0]);
    }
}

void AppDelegate::removeWriteLeftovers() {
    lark::removeAtomicWriteLeftovers(lark::FileUtils::getInstance()->getWritablePath());
    const std::string outbox = ShareOutbox::folder();
    // The outbox is made with its first share; until then there is nothing to look at.
    if (lark::FileUtils::getInstance()->isDirectoryExist(outbox)) {
        lark::removeAtomicWriteLeftovers(outbox);
    }
}

void AppDelegate::configureSharePlatforms() {
    // All six connections take their keys from one reading of the settings, and every one of them
    // gets the same redirect_uri.
    const ShareKeys keys = ShareKeys::fromSettings();
    ShareComponent* share = ShareComponent::getInstance();
    share->registerApp(keys.shareAppKey, false);

    share->connectPlatform(ShareComponent::kSinaWeibo,
                           textDictionary({{"app_key", keys.sinaWeiboAppKey},
                                           {"app_secret", keys.sinaWeiboAppSecret},
                                           {"redirect_uri", keys.redirectUri}}));
    share->connectPlatform(ShareComponent::kTencentWeibo,
                           textDictionary({{"app_key", keys.tencentWeiboAppKey},
                                           {"app_secret", keys.tencentWeiboAppSecret},
                                           {"redirect_uri", keys.redirectUri}}));
    // The two WeChat connections share one app id and secret and differ only in the trailing 0 and
    // 1.
    share->connectPlatform(ShareComponent::kWeChatSession,
                           textDictionary({{"app_key", keys.weChatAppId},
                                           {"app_secret", keys.weChatAppSecret},
                                           {"redirect_uri", keys.redirectUri}}),
                           0);
    share->connectPlatform(ShareComponent::kWeChatTimeline,
                           textDictionary({{"app_key", keys.weChatAppId},
                                           {"app_secret", keys.weChatAppSecret},
                                           {"redirect_uri", keys.redirectUri}}),
                           1);
    // QZone takes QQ's app id beside its own key.
    share->connectPlatform(ShareComponent::kQZone, textDictionary({{"app_key", keys.qZoneAppKey},
                                                                   {"app_id", keys.qqAppId},
                                                                   {"redirect_uri", keys.redirectUri}}));
    // QQ is connected with its app id and the redirect address alone, without a key or secret.
    share->connectPlatform(ShareComponent::kQQ,
                           textDictionary({{"app_id", keys.qqAppId}, {"redirect_uri", keys.redirectUri}}));
}
