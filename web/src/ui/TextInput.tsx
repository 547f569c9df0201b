import type { InputHTMLAttributes, ReactNode, Ref } from "react";

export interface TextInputProps extends InputHTMLAttributes<HTMLInputElement> {
  leading?: ReactNode;
  trailing?: ReactNode;
  ref?: Ref<HTMLInputElement>;
}

export function TextInput({ leading, trailing, className, ref, type = "text", ...input }: TextInputProps) {
  return (
    <div className={["vantel-input-wrap", className].filter(Boolean).join(" ")}>
      {leading !== undefined && <span className="vantel-input-adornment">{leading}</span>}
      <input ref={ref} type={type} className="vantel-input" {...input} />
      {trailing !== undefined && <span className="vantel-input-adornment">{trailing}</span>}
    </div>
  );
}
