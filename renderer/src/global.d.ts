import type { QuilletApi } from "./bridge/api";

declare global {
  interface Window {
    readonly api: QuilletApi;
  }
}

export {};
