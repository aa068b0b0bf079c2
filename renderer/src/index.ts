// Page entry: installs the native bridge as `window.api`, then starts the page.
import "./editor/idle-callback";
import { installEventEntry, nativeClient } from "./bridge/client";
import { installApi } from "./bridge/api";
import { initApp } from "./app/init-app";

installEventEntry();
installApi(nativeClient);
void initApp();
