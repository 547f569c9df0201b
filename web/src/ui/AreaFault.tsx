/** What an area of the window shows in place of a part that failed to render. */
export function AreaFault({ what, error, reset }: { what: string; error: Error; reset: () => void }) {
  return (
    <div className="vantel-area-fault" role="alert">
      <p>
        {what} stopped: {error.message}
      </p>
      <button type="button" onClick={reset}>
        Try again
      </button>
    </div>
  );
}
